#include <iostream>
#include <variant>

#include "app/book_run.h"
#include "app/command_line.h"
#include "app/merge_run.h"

int main(int argc, char** argv) {
  std::variant<pagequilt::CommandLine, int> parsed =
      pagequilt::parseCommandLine(argc, argv, std::cout);
  if (const int* exitStatus = std::get_if<int>(&parsed)) return *exitStatus;
  const auto& commandLine = std::get<pagequilt::CommandLine>(parsed);
  if (commandLine.settings.book) {
    return pagequilt::runBook(commandLine.settings, commandLine.startReference);
  }
  return pagequilt::runMerge(commandLine.settings, commandLine.startReference);
}
