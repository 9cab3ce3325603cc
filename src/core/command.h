// Running external commands through /bin/sh, with the pieces that come from
// page content quoted so the shell passes them on as one unchanged argument.
// Modules run commands through a CommandRunner, one at a time or several side
// by side, so that a test can put one in place that records each command line
// instead of running it. Every command runs in a process group of its own,
// which an interruption of the program ends (core/interruption).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagequilt {

// Wraps text in single quotes for sh, each ' written as '\''.
std::string shellQuote(std::string_view text);

// Runs the command line through the system command interpreter and waits for
// it. Returns its exit status: 0 is success; a command that could not run, or
// was ended by a signal, gives a nonzero status, and so does a command line
// holding a NUL byte, which is never run. Standard output is flushed
// first so our lines and the command's appear in the order they happened.
// The command runs in a process group of its own (core/interruption), so an
// interruption of the program ends it.
int runCommand(const std::string& commandLine);

// A file a command writes, and the size it may not pass.
struct SizeCap {
  std::string file;
  std::int64_t maxBytes = 0;
};

// The status of a command that was ended because its file passed its cap; no
// exit status can be this.
inline constexpr int kStatusFileTooLarge = 256;

// runCommand, watching the file while the command runs: once it holds more
// than cap.maxBytes, the command's process group is killed and the result is
// kStatusFileTooLarge. What was written stays.
int runCommand(const std::string& commandLine, const SizeCap& cap);

// A command started by CommandRunner::start, once it has ended: what it wrote
// is kept, for the caller to pass on in an order of its choosing.
struct FinishedCommand {
  // The number start returned for it.
  size_t id = 0;
  int status = 0;
  std::string output;
  std::string errors;
};

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Runs the command line and returns its exit status; 0 is success.
  virtual int run(const std::string& commandLine) = 0;
  // The same, for a command that writes the capped file; a runner that runs
  // nothing may ignore the cap, as this one does.
  virtual int runCapped(const std::string& commandLine, const SizeCap& cap);

  // Starts the command line and returns its id, counting up from 0; several
  // may run at once. Unless a runner says otherwise, this one runs it to its
  // end through run at once, its messages going straight out.
  virtual size_t start(const std::string& commandLine);
  // Waits until one of the started commands has ended and hands it over; each
  // is handed over once. Only to be called while one is left.
  virtual FinishedCommand waitForAny();

 private:
  std::deque<FinishedCommand> finished_;
  size_t started_ = 0;
};

// The real runner: runCommand, and for start the command interpreter started
// beside us, its standard output and error collected through pipes.
class ShellCommandRunner final : public CommandRunner {
 public:
  ShellCommandRunner() = default;
  // Waits for the commands still running.
  ~ShellCommandRunner() override;
  ShellCommandRunner(const ShellCommandRunner&) = delete;
  ShellCommandRunner& operator=(const ShellCommandRunner&) = delete;

  int run(const std::string& commandLine) override { return runCommand(commandLine); }
  int runCapped(const std::string& commandLine, const SizeCap& cap) override {
    return runCommand(commandLine, cap);
  }
  size_t start(const std::string& commandLine) override;
  FinishedCommand waitForAny() override;

 private:
  // A started command: its process and the read ends of its two pipes, each
  // -1 once the command has closed it.
  struct Running {
    size_t id = 0;
    int pid = 0;
    int outputPipe = -1;
    int errorPipe = -1;
    std::string output;
    std::string errors;
  };

  void readSome();
  std::optional<FinishedCommand> takeEnded();

  std::vector<Running> running_;
  std::deque<FinishedCommand> failedToStart_;
  size_t nextId_ = 0;
};

}  // namespace pagequilt
