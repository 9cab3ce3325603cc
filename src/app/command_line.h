// The command line: options into RunSettings, the start reference, the usage
// line, the help text and the version; book mode's command lines checked whole.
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

// The settings and start reference of a run, or the exit status after the
// help text or the version (0) or the usage line (1) was printed to out.
// Book mode's command lines are checked whole before anything else: an
// option it does not know, cannot read or whose value does not parse, an
// option after the start page, or no start page or two, is said on err with
// the usage line, exit status 1. The default mode keeps its own rules.
std::variant<CommandLine, int> parseCommandLine(int argc, const char* const* argv,
                                                std::ostream& out, std::ostream& err);

}  // namespace pagequilt
