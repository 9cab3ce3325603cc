// Running external commands through /bin/sh, with the pieces that come from
// page content quoted so the shell passes them on as one unchanged argument.
// Modules run commands through a CommandRunner, so that a test can put one in
// place that records each command line instead of running it.
#pragma once

#include <string>
#include <string_view>

namespace pagequilt {

// Wraps text in single quotes for sh, each ' written as '\''.
std::string shellQuote(std::string_view text);

// Runs the command line through the system command interpreter and waits for
// it. Returns its exit status: 0 is success; a command that could not run, or
// was ended by a signal, gives a nonzero status, and so does a command line
// holding a NUL byte, which is never run. Standard output is flushed
// first so our lines and the command's appear in the order they happened.
int runCommand(const std::string& commandLine);

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Runs the command line and returns its exit status; 0 is success.
  virtual int run(const std::string& commandLine) = 0;
};

// The real runner: runCommand.
class ShellCommandRunner final : public CommandRunner {
 public:
  int run(const std::string& commandLine) override { return runCommand(commandLine); }
};

}  // namespace pagequilt
