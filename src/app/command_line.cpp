#include "app/command_line.h"

#include <string_view>
#include <vector>

namespace pagequilt {
namespace {

// The value of a "--name=VALUE" option starts one character after the name,
// whatever that character is; an argument that is exactly the name gives "".
std::string valueFrom(const std::string& argument, std::size_t position) {
  return position < argument.size() ? argument.substr(position) : std::string();
}

enum class Scan { kGoOn, kHelp };

Scan applyOption(const std::string& argument, RunSettings& settings) {
  if (argument == "-h" || argument == "--help") return Scan::kHelp;
  if (argument == "-p" || argument == "--get-pictures") {
    settings.getPictures = true;
  } else if (argument.starts_with("-a")) {
    settings.wgetArguments = valueFrom(argument, 2);
  } else if (argument.starts_with("--wget-arguments")) {
    settings.wgetArguments = valueFrom(argument, 17);
  } else if (argument == "-b" || argument == "--book") {
    settings.book = true;
  } else if (argument == "-v" || argument == "--verbose") {
    settings.verbose = true;
  } else if (argument.starts_with("-o")) {
    settings.outputFileName = valueFrom(argument, 2);
  } else if (argument.starts_with("--output-file")) {
    settings.outputFileName = valueFrom(argument, 14);
  }
  return Scan::kGoOn;
}

}  // namespace

std::string usageLine(const std::string& invocationName) {
  std::size_t separator = invocationName.rfind(kPathSeparator);
  std::string program =
      separator == std::string::npos ? invocationName : invocationName.substr(separator + 1);
  return "Usage: " + program + " [OPTIONS]... [PATH|URL]...";
}

void printUsage(std::ostream& out, const std::string& usage) { out << usage << std::endl; }

void printHelp(std::ostream& out, const std::string& usage) {
  out << "pagequilt, a merge tool for html documents spread over multiple pages." << std::endl;
  out << usage << std::endl;
  out << "Options:" << std::endl;
  out << "-h, --help                 print this help." << std::endl;
  out << "-p, --get-pictures         include pictures in output file (default is no)" << std::endl;
  out << "-a, --wget-arguments=ARGS  supply arguments for wget (see wget help or manpage)"
      << std::endl;
  out << "-v, --verbose              be verbose (wget messages, default is no)" << std::endl;
  out << "-o, --output-file=NAME     output filename (default is \"out.html\")" << std::endl;
}

std::variant<CommandLine, int> parseCommandLine(int argc, const char* const* argv,
                                                std::ostream& out) {
  const std::string usage = usageLine(argc > 0 && argv[0] ? argv[0] : "");
  if (argc <= 1) {
    printUsage(out, usage);
    return 1;
  }
  std::vector<std::string> arguments(argv + 1, argv + argc);
  CommandLine commandLine;
  for (const std::string& argument : arguments) {
    if (!argument.starts_with("-")) continue;
    if (applyOption(argument, commandLine.settings) == Scan::kHelp) {
      printHelp(out, usage);
      return 0;
    }
  }
  if (arguments.back().starts_with("-")) {
    printUsage(out, usage);
    return 1;
  }
  if (!commandLine.settings.verbose) commandLine.settings.wgetArguments += " -q";
  commandLine.startReference = arguments.back();
  return commandLine;
}

}  // namespace pagequilt
