/*
 * Starts PAGEQUILT_BINARY with fork and execve and gathers its exit status and output. startTool
 * builds the argument vector, environment and capture directory in the parent, so the child has
 * only to redirect its descriptors and exec. The StartedTool it returns owns the process and the
 * captures; wait reaps the process, lets the terminal's reader thread finish, and only then reads
 * the files. Standard error ends in the same file whether written directly or through a
 * TerminalCapture, so wait reads it one way.
 */
#include "support/run_tool.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace pagequilt::test {

// A pseudo-terminal whose output a thread copies into a file. This side
// holds the terminal open too until finish, so that the copying does not
// end before the tool has opened it.
class TerminalCapture {
 public:
  explicit TerminalCapture(const std::string& file) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    name_ = name;
    // Opened before the reader thread starts, since a read of the master with no holder of the
    // terminal could end the copying at once. O_NOCTTY keeps it from becoming the test's
    // controlling terminal, and O_CLOEXEC keeps this holder out of the tool.
    terminal_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    if (terminal_ < 0 || tcgetattr(terminal_, &settings) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(terminal_, TCSANOW, &settings);
    reader_ = std::thread([this, file] { copyInto(file); });
  }
  ~TerminalCapture() { finish(); }
  TerminalCapture(const TerminalCapture&) = delete;
  TerminalCapture& operator=(const TerminalCapture&) = delete;

  const std::string& name() const { return name_; }

  // Once the tool has ended: everything it wrote is in the file.
  void finish() {
    // The order matters: while this side holds the terminal open the reader sees no end, so join
    // would wait forever, and the master must stay open until the reader is done with it. A second
    // call, as from the destructor after wait, finds nothing left to do.
    if (terminal_ >= 0) close(std::exchange(terminal_, -1));
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) close(std::exchange(master_, -1));
  }

 private:
  // Reads until no program holds the terminal open any more (EIO).
  void copyInto(const std::string& file) {
    // If the file cannot be opened the loop still drains the terminal, so the tool does not block
    // on a full one.
    std::FILE* out = std::fopen(file.c_str(), "wbe");
    char buffer[4096];
    while (true) {
      const ssize_t count = read(master_, buffer, sizeof buffer);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) break;
      if (out != nullptr) std::fwrite(buffer, 1, static_cast<std::size_t>(count), out);
    }
    if (out != nullptr) std::fclose(out);
  }

  int master_ = -1;
  int terminal_ = -1;
  std::string name_;
  std::thread reader_;
};

StartedTool::StartedTool(pid_t pid, std::unique_ptr<ScopedTempDir> capture,
                         std::unique_ptr<TerminalCapture> terminal)
    : pid_(pid), capture_(std::move(capture)), terminal_(std::move(terminal)) {}

// The source is left with pid -1, so its destructor does not kill the process that now belongs to
// the new object.
StartedTool::StartedTool(StartedTool&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      capture_(std::move(other.capture_)),
      terminal_(std::move(other.terminal_)) {}

// Afterwards the members go in reverse order of declaration: the terminal's reader finishes before
// the capture directory it writes into is removed.
StartedTool::~StartedTool() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

// Gives "<missing>" while the child has not yet created the file, so a caller that polls must
// expect it.
std::string StartedTool::outSoFar() const { return readFile(*capture_ / "stdout"); }

// Polls every 5 ms, which lets it give up at the deadline. With no process to wait for, as on a
// second call, it returns a default ToolRun with exitStatus -1.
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
      // Marks the run as timed out, whatever status the kill produced; exitStatus then keeps its
      // -1, as it does for a run ended by a signal.
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  if (terminal_) terminal_->finish();
  if (status != -1 && WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  run.out = readFile(*capture_ / "stdout");
  run.err = readFile(*capture_ / "stderr");
  return run;
}

namespace {

// The environment the tests run with, PATH and the run's own "NAME=value"
// settings put over it, each name once.
std::vector<std::string> runEnvironment(const std::string& pathSetting,
                                        const std::vector<std::string>& settings) {
  std::vector<std::string> environment;
  auto set = [&environment](const std::string& setting) {
    const size_t equals = setting.find('=');
    // The name keeps its "=", so setting "PATH=/x" removes "PATH=/bin" but not "PATHS=1".
    const std::string name =
        equals == std::string::npos ? setting + "=" : setting.substr(0, equals + 1);
    std::erase_if(environment, [&name](const std::string& existing) {
      return existing.compare(0, name.size(), name) == 0;
    });
    environment.push_back(setting);
  };
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  set(pathSetting);
  // Applied last, so a PATH given here replaces even the one built from pathPrefix.
  for (const std::string& setting : settings) set(setting);
  return environment;
}

}  // namespace

StartedTool startTool(const std::string& workDir, const std::vector<std::string>& arguments,
                      const ToolOptions& options, const std::string& invocationName) {
  // Output goes to files, not pipes, so a chatty run can never block on us.
  auto capture = std::make_unique<ScopedTempDir>();
  const std::string outPath = *capture / "stdout";
  const std::string errPath = *capture / "stderr";

  std::vector<std::string> argvStrings = {invocationName};
  argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into argvStrings, which must not change or go away before the exec.
  for (std::string& argument : argvStrings) argv.push_back(argument.data());
  argv.push_back(nullptr);

  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  if (!options.pathPrefix.empty()) path = options.pathPrefix + ":" + path;
  std::vector<std::string> environmentStrings = runEnvironment("PATH=" + path, options.environment);
  std::vector<char*> environment;
  for (std::string& setting : environmentStrings) environment.push_back(setting.data());
  environment.push_back(nullptr);
  auto terminal = options.stderrOnTerminal ? std::make_unique<TerminalCapture>(errPath) : nullptr;
  const std::string errTarget = terminal ? terminal->name() : errPath;
  // The terminal already exists, so it is neither created nor truncated.
  const int errFlags = terminal ? O_WRONLY | O_NOCTTY : O_WRONLY | O_CREAT | O_TRUNC;
  // Between fork and exec only system calls: the server threads of a test
  // may hold an allocator lock at the fork, which the child would wait on
  // forever (as the sanitizers' allocator does).
  pid_t child = fork();
  if (child == 0) {
    int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int errFd = open(errTarget.c_str(), errFlags, 0644);
    int nullFd = open("/dev/null", O_RDONLY);
    // _exit, unlike exit, leaves the stdio buffers and exit handlers copied from the test process
    // alone.
    if (outFd < 0 || errFd < 0 || nullFd < 0 || chdir(workDir.c_str()) != 0) _exit(126);
    dup2(nullFd, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    // Set in the child, so the limit binds the tool and not the tests.
    if (options.addressSpaceBytes > 0) {
      const rlimit limit{options.addressSpaceBytes, options.addressSpaceBytes};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    execve(PAGEQUILT_BINARY, argv.data(), environment.data());
    _exit(127);
  }
  // If fork failed, child is -1 and wait returns the default ToolRun.
  return StartedTool(child, std::move(capture), std::move(terminal));
}

ToolRun runTool(const std::string& workDir, const std::vector<std::string>& arguments,
                const ToolOptions& options, const std::string& invocationName) {
  return startTool(workDir, arguments, options, invocationName).wait(options.timeoutSeconds);
}

}  // namespace pagequilt::test
