#include "support/run_tool.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

#include "support/temp_dir.h"

namespace pagequilt::test {

StartedTool::StartedTool(pid_t pid, std::unique_ptr<ScopedTempDir> capture)
    : pid_(pid), capture_(std::move(capture)) {}

StartedTool::StartedTool(StartedTool&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), capture_(std::move(other.capture_)) {}

StartedTool::~StartedTool() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

std::string StartedTool::outSoFar() const { return readFile(*capture_ / "stdout"); }

ToolRun StartedTool::wait(int timeoutSeconds) {
  ToolRun run;
  if (pid_ <= 0) return run;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (true) {
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  if (status != -1 && WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  run.out = readFile(*capture_ / "stdout");
  run.err = readFile(*capture_ / "stderr");
  return run;
}

StartedTool startTool(const std::string& workDir, const std::vector<std::string>& arguments,
                      const ToolOptions& options, const std::string& invocationName) {
  // Output goes to files, not pipes, so a chatty run can never block on us.
  auto capture = std::make_unique<ScopedTempDir>();
  const std::string outPath = *capture / "stdout";
  const std::string errPath = *capture / "stderr";

  std::vector<std::string> argvStrings = {invocationName};
  argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : argvStrings) argv.push_back(argument.data());
  argv.push_back(nullptr);

  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  if (!options.pathPrefix.empty()) path = options.pathPrefix + ":" + path;

  pid_t child = fork();
  if (child == 0) {
    int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int nullFd = open("/dev/null", O_RDONLY);
    if (outFd < 0 || errFd < 0 || nullFd < 0 || chdir(workDir.c_str()) != 0) _exit(126);
    dup2(nullFd, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    setenv("PATH", path.c_str(), 1);
    execv(PAGEQUILT_BINARY, argv.data());
    _exit(127);
  }
  return StartedTool(child, std::move(capture));
}

ToolRun runTool(const std::string& workDir, const std::vector<std::string>& arguments,
                const ToolOptions& options, const std::string& invocationName) {
  return startTool(workDir, arguments, options, invocationName).wait(options.timeoutSeconds);
}

}  // namespace pagequilt::test
