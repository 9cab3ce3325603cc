// The merge run: the page loop, the final phase, the
// summary and the exit status.
#pragma once

#include <string>

#include "core/records.h"

namespace pagequilt {

// Performs one run from the start reference and returns the exit status, 0 or 1.
int runMerge(const RunSettings& settings, const std::string& startReference);

}  // namespace pagequilt
