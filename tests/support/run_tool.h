// Runs the built pagequilt binary as a user would: in a given working
// directory, with its output captured and an optional directory put first on PATH.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace pagequilt::test {

struct ToolRun {
  int exitStatus = -1;  // -1 when the run was killed or did not end in time
  std::string out;
  std::string err;
};

struct ToolOptions {
  // Put first on PATH, for fake external programs.
  std::string pathPrefix;
  int timeoutSeconds = 120;
  // Standard error on a pseudo-terminal, as a person at a terminal has it
  // (its output taken as written: no "\n" made "\r\n"); ToolRun::err is
  // what the terminal received.
  bool stderrOnTerminal = false;
  // "NAME=value" set for the run, over what the tests run with.
  std::vector<std::string> environment = {};
  // The run's address space limit (ulimit -v), when not zero.
  rlim_t addressSpaceBytes = 0;
};

class ScopedTempDir;
class TerminalCapture;

// A run of the binary that has been started and not yet waited for, so that
// a test can act on it while it works (signal it). Killed and waited for when
// it goes unwaited.
class StartedTool {
 public:
  // terminal: where standard error goes when it is a pseudo-terminal.
  StartedTool(pid_t pid, std::unique_ptr<ScopedTempDir> capture,
              std::unique_ptr<TerminalCapture> terminal = nullptr);
  ~StartedTool();
  StartedTool(StartedTool&&) noexcept;
  StartedTool(const StartedTool&) = delete;
  StartedTool& operator=(const StartedTool&) = delete;
  StartedTool& operator=(StartedTool&&) = delete;

  pid_t pid() const { return pid_; }
  // What it has written to standard output so far.
  std::string outSoFar() const;
  // Waits for its end, killing it after the timeout.
  ToolRun wait(int timeoutSeconds);

 private:
  pid_t pid_ = -1;
  std::unique_ptr<ScopedTempDir> capture_;
  std::unique_ptr<TerminalCapture> terminal_;
};

// Starts the binary with the arguments as runTool does, without waiting.
StartedTool startTool(const std::string& workDir, const std::vector<std::string>& arguments,
                      const ToolOptions& options = {},
                      const std::string& invocationName = "pagequilt");

// Runs the binary with the arguments (argv[0] is set to invocationName).
ToolRun runTool(const std::string& workDir, const std::vector<std::string>& arguments,
                const ToolOptions& options = {}, const std::string& invocationName = "pagequilt");

}  // namespace pagequilt::test
