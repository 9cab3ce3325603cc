// The command line: options into RunSettings, the start reference, the usage
// line and the help text.
#pragma once

#include <ostream>
#include <string>
#include <variant>

#include "core/records.h"

namespace pagequilt {

struct CommandLine {
  RunSettings settings;
  std::string startReference;
};

// "Usage: " + the invocation name after its last kPathSeparator + " [OPTIONS]... [PATH|URL]...".
std::string usageLine(const std::string& invocationName);

// The settings and start reference of a run, or the exit status after the help
// text (0) or the usage line (1) was printed to out.
std::variant<CommandLine, int> parseCommandLine(int argc, const char* const* argv,
                                                std::ostream& out);

}  // namespace pagequilt
