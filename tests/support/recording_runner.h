// A CommandRunner that runs nothing: it keeps each command line it is given
// and answers with a chosen exit status, so a test sees exactly what would
// have run. argumentsOf shows the argument vector sh would make of a line.
#pragma once

#include <string>
#include <vector>

#include "core/command.h"

namespace pagequilt::test {

class RecordingRunner : public CommandRunner {
 public:
  int run(const std::string& commandLine) override;

  // Every command line, in order.
  std::vector<std::string> commandLines;
  // A line holding this text gets status 4 (wget's for a network failure);
  // when it is empty every line succeeds.
  std::string failWhenHolding;
};

// The words sh would split a plain command line into after quote removal,
// found in this process (wordexp without command substitution); nothing when
// the line holds an unquoted character that would make it more than one plain
// command (";", "|", "&", "$(...)", a redirection and the like).
std::vector<std::string> argumentsOf(const std::string& commandLine);

}  // namespace pagequilt::test
