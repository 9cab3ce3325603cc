/*
 * Prints the book to PDF by running headless Chromium as a child process. findChromium settles
 * which program to use, and runChromium builds arguments and environment, starts the child with
 * its output in a log file, waits up to the time limit, then kills what is left of its process
 * group and reaps it. The child's process id also serves as its group id, so it must not be reaped
 * before the group has been killed. Failures come back as a message, success as an empty optional.
 */
#include "book/pdf/chromium.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "core/file_io.h"
#include "core/interruption.h"
#include "core/uri.h"

extern char** environ;

namespace pagequilt::book {
namespace {

// Tried in this order over the whole search path, so "chromium" in the last directory wins over
// "chromium-browser" in the first.
constexpr std::string_view kProgramNames[] = {"chromium", "chromium-browser"};

bool isExecutableFile(const std::string& path) {
  const OpenedFile opened = openRegularFile(path);
  // access alone would accept a directory, whose execute bit means that it can be searched.
  return opened.error == 0 && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> onSearchPath(std::string_view name, std::string_view searchPath) {
  while (true) {
    const std::size_t colon = searchPath.find(':');
    std::string directory(searchPath.substr(0, colon));
    // An empty entry means the current directory, as in a shell's PATH: "/usr/bin::/bin" tries
    // "/usr/bin", "." and "/bin".
    if (directory.empty()) directory = ".";
    const std::string candidate = directory + "/" + std::string(name);
    if (isExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    searchPath.remove_prefix(colon + 1);
  }
}

// No request leaves the browser: an address where nothing listens (the
// discard port) as the proxy for every scheme, loopback not bypassed.
constexpr char kNowhere[] = "--proxy-server=127.0.0.1:9";
constexpr char kNoBypass[] = "--proxy-bypass-list=<-loopback>";

constexpr const char* kQuietFlags[] = {
    "--headless",
    "--disable-gpu",
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-extensions",
    "--disable-default-apps",
    "--disable-domain-reliability",
    "--disable-client-side-phishing-detection",
    "--disable-breakpad",
    "--no-pings",
    kNowhere,
    kNoBypass,
    "--no-pdf-header-footer",
};

// The pidfd of the child, or -1 where the kernel has none.
int processHandle(pid_t child) {
#ifdef SYS_pidfd_open
  // Also -1 when the headers know the call but the running kernel does not; endsInTime then falls
  // back to asking at intervals.
  return static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
#else
  (void)child;
  return -1;
#endif
}

bool hasEnded(pid_t child) {
  siginfo_t info{};
  // With WNOHANG waitid also returns 0 while the child still runs, leaving si_pid at 0, hence the
  // second test. WNOWAIT leaves the child to be reaped later.
  return ::waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
}

// Waits for the child's end until the time limit; false when it passed.
bool endsInTime(pid_t child, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const int handle = processHandle(child);
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    if (handle >= 0) {
      pollfd watched{handle, POLLIN, 0};
      // The descriptor becomes readable when the child ends. Waiting 200 ms at most per round lets
      // the loop notice the deadline, which it can overrun by about that much.
      const int result = ::poll(&watched, 1, 200);
      ended = result > 0 || (result < 0 && errno != EINTR);
    } else {
      ended = hasEnded(child);
      if (!ended) ::usleep(20000);
    }
  }
  if (handle >= 0) ::close(handle);
  return ended;
}

// Kills what is left of the child's group (its helper processes), takes the
// group off the interruption's record and reaps the child; its wait status.
int endAndReap(pid_t child) {
  siginfo_t info{};
  // Waits for the end without reaping. While the child is a zombie its id cannot be given to
  // another process, so the kill below cannot hit a stranger's group.
  while (::waitid(P_PID, child, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  ::kill(-child, SIGKILL);
  // Must come before waitpid: once the child is reaped its number may be used again, and an
  // interruption that still had it on record could signal the wrong group.
  interruption::childEnded(child);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// The pointers lead into the given strings, which must outlive them and stay unchanged. The
// closing null is how the spawn call finds the end of the list.
std::vector<char*> pointersTo(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& text : strings) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

pid_t spawnChromium(const PrintJob& job, const std::string& logPath) {
  const std::vector<std::string> arguments = chromiumArguments(job);
  const std::vector<std::string> environment = chromiumEnvironment(job.profileDirectory, environ);
  std::vector<char*> argv = pointersTo(arguments);
  std::vector<char*> envp = pointersTo(environment);
  posix_spawn_file_actions_t actions;
  // 0 is this function's sign for "not started", which runChromium tests for.
  if (posix_spawn_file_actions_init(&actions) != 0) return 0;
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Comes after the log is opened as standard output, because the actions run in order; both
  // streams then share one file position and do not overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const pid_t child = interruption::spawnChild(argv[0], argv.data(), &actions, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

std::string statusText(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) return "ended by signal " + std::to_string(WTERMSIG(waitStatus));
  // Neither wait asks for stopped children, so a status that is not a signal's is an exit's.
  return "exit status " + std::to_string(WEXITSTATUS(waitStatus));
}

}  // namespace

std::optional<std::string> findChromium(const char* setting, const char* searchPath) {
  const std::string_view path = searchPath ? searchPath : "/usr/bin:/bin";
  if (setting && *setting) {
    const std::string named(setting);
    // A bare name is looked up on the search path, one with a slash is taken as a path. A setting
    // that leads nowhere gives nothing rather than falling back to the usual names.
    if (named.find('/') == std::string::npos) return onSearchPath(named, path);
    return isExecutableFile(named) ? std::optional(named) : std::nullopt;
  }
  for (std::string_view name : kProgramNames) {
    if (std::optional<std::string> found = onSearchPath(name, path)) return found;
  }
  return std::nullopt;
}

std::string chromiumMissing() {
  return std::string(
             "--pdf prints the book with headless Chromium, which was not found; "
             "install the Debian package \"chromium\", or name the program in ") +
         kChromiumSetting;
}

std::vector<std::string> chromiumEnvironment(const std::string& profileDirectory,
                                             const char* const* environment) {
  std::vector<std::string> variables;
  for (const char* const* variable = environment; variable && *variable; ++variable) {
    const std::string_view text(*variable);
    // Inherited values are left out so that each variable occurs once; with duplicates, which one
    // a program sees depends on how it looks them up.
    if (!text.starts_with("XDG_CONFIG_HOME=") && !text.starts_with("XDG_CACHE_HOME=")) {
      variables.emplace_back(text);
    }
  }
  variables.push_back("XDG_CONFIG_HOME=" + profileDirectory + "/config");
  variables.push_back("XDG_CACHE_HOME=" + profileDirectory + "/cache");
  return variables;
}

std::vector<std::string> chromiumArguments(const PrintJob& job) {
  // The program comes first because spawnChromium uses argv[0] as the file to run.
  std::vector<std::string> arguments{job.chromium};
  // Chromium refuses to start its sandbox as root.
  if (job.asRoot) arguments.emplace_back("--no-sandbox");
  for (const char* flag : kQuietFlags) arguments.emplace_back(flag);
  arguments.push_back("--user-data-dir=" + job.profileDirectory);
  arguments.push_back("--print-to-pdf=" + job.pdfPath);
  arguments.push_back(fileUriFromPath(job.documentPath));
  return arguments;
}

std::optional<std::string> runChromium(const PrintJob& job) {
  const pid_t child = spawnChromium(job, job.logPath);
  if (child == 0) return "Could not start \"" + job.chromium + "\"";
  const bool inTime = endsInTime(child, job.timeLimit);
  // Without this kill, endAndReap would block in its first wait for as long as the child keeps
  // running.
  if (!inTime) ::kill(-child, SIGKILL);
  const int status = endAndReap(child);
  // Tested before the status, which after the kill above would usually speak of signal 9 and hide
  // the real reason.
  if (!inTime) {
    return "Chromium did not finish printing the book within " +
           std::to_string(job.timeLimit.count()) + " s";
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "Chromium could not print the book (" + statusText(status) + ")";
  }
  return std::nullopt;
}

}  // namespace pagequilt::book
