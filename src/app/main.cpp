#include <iostream>
#include <variant>

#include "app/book_run.h"
#include "app/command_line.h"
#include "app/merge_run.h"
#include "core/interruption.h"

int main(int argc, char** argv) {
  std::variant<pagequilt::CommandLine, int> parsed =
      pagequilt::parseCommandLine(argc, argv, std::cout, std::cerr);
  if (const int* exitStatus = std::get_if<int>(&parsed)) return *exitStatus;
  const auto& commandLine = std::get<pagequilt::CommandLine>(parsed);
  // Before the run makes any file or child, so that an interruption can
  // take back all of them.
  pagequilt::interruption::install();
  if (commandLine.settings.book) {
    return pagequilt::runBook(commandLine.settings, commandLine.startReference);
  }
  return pagequilt::runMerge(commandLine.settings, commandLine.startReference);
}
