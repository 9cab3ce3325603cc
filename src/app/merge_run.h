// The merge run: working directories, the page loop, the final phase, the
// summary and the exit status.
#pragma once

#include <string>

#include "core/records.h"

namespace pagequilt {

class CommandRunner;

// Creates kOutputDir, then kTempDir; false after printing why not. Book mode
// works in the same directories under the same rules.
bool makeWorkDirs();

// Deletes kTempDir and everything in it; says so when that fails.
void removeTempDir(CommandRunner& runner);

// Performs one run from the start reference and returns the exit status, 0 or 1.
int runMerge(const RunSettings& settings, const std::string& startReference);

}  // namespace pagequilt
