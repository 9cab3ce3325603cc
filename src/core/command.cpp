#include "core/command.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>

#include "core/interruption.h"

namespace pagequilt {

std::string shellQuote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

namespace {

void flushStandardOutput() {
  std::cout.flush();
  std::fflush(stdout);
}

// A NUL byte would silently cut the command line short.
bool holdsNul(const std::string& commandLine) {
  return commandLine.find('\0') != std::string::npos;
}

int exitStatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  return 128 + (WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0);
}

void closePipe(int& descriptor) {
  if (descriptor >= 0) ::close(descriptor);
  descriptor = -1;
}

// Appends what the pipe holds now; closes it at its end or on an error.
void drainPipe(int& descriptor, std::string& into) {
  char buffer[4096];
  const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
  if (got > 0) {
    into.append(buffer, static_cast<size_t>(got));
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    closePipe(descriptor);
  }
}

// Starts "/bin/sh -c LINE" as std::system would, with the file actions when
// given; 0 when it could not be started.
pid_t spawnShell(const std::string& commandLine, const posix_spawn_file_actions_t* actions) {
  char shell[] = "/bin/sh";
  char flag[] = "-c";
  char* argv[] = {shell, flag, const_cast<char*>(commandLine.c_str()), nullptr};
  return interruption::spawnChild(shell, argv, actions);
}

// The same with standard output and error into the write ends of the pipes.
pid_t spawnShell(const std::string& commandLine, int outputPipe, int errorPipe) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return 0;
  posix_spawn_file_actions_adddup2(&actions, outputPipe, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errorPipe, STDERR_FILENO);
  const pid_t pid = spawnShell(commandLine, &actions);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits until the child has ended, takes its group off the interruption's
// record while its id is still its own, then reaps it; returns its status.
int reap(pid_t child) {
  siginfo_t info{};
  while (::waitid(P_PID, child, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  interruption::childEnded(child);
  int status = 0;
  pid_t waited;
  while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  return waited < 0 ? 1 : exitStatusOf(status);
}

// How often a capped command's file is measured: a page at loopback speed
// passes a cap by at most what arrives in this time.
constexpr int kCapCheckMilliseconds = 50;

bool passedCap(const SizeCap& cap) {
  struct stat info {};
  return ::stat(cap.file.c_str(), &info) == 0 && info.st_size > cap.maxBytes;
}

bool hasEnded(pid_t child) {
  siginfo_t info{};
  return ::waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
}

// Waits until the child has ended, measuring the file meanwhile, and kills
// the child's group once the file has passed the cap; returns whether it did.
// A pidfd wakes the wait as soon as the child ends, so that a quick download
// is not held up until the next measurement.
bool watchCap(pid_t child, const SizeCap& cap) {
#ifdef SYS_pidfd_open
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
#else
  const int handle = -1;
#endif
  bool killed = false;
  for (;;) {
    if (handle >= 0) {
      pollfd ended{handle, POLLIN, 0};
      if (::poll(&ended, 1, kCapCheckMilliseconds) > 0) break;
    } else {
      if (hasEnded(child)) break;
      ::usleep(kCapCheckMilliseconds * 1000 / 5);
    }
    if (!killed && passedCap(cap)) {
      ::kill(-child, SIGKILL);
      killed = true;
    }
  }
  if (handle >= 0) ::close(handle);
  return killed;
}

int runShell(const std::string& commandLine, const SizeCap* cap) {
  flushStandardOutput();
  if (holdsNul(commandLine)) return 1;
  const pid_t child = spawnShell(commandLine, nullptr);
  if (child == 0) return 1;
  const bool tooLarge = cap != nullptr && watchCap(child, *cap);
  const int status = reap(child);
  return tooLarge ? kStatusFileTooLarge : status;
}

}  // namespace

int runCommand(const std::string& commandLine) { return runShell(commandLine, nullptr); }

int runCommand(const std::string& commandLine, const SizeCap& cap) {
  return runShell(commandLine, &cap);
}

int CommandRunner::runCapped(const std::string& commandLine, const SizeCap&) {
  return run(commandLine);
}

size_t CommandRunner::start(const std::string& commandLine) {
  FinishedCommand finished;
  finished.id = started_++;
  finished.status = run(commandLine);
  finished_.push_back(std::move(finished));
  return finished_.back().id;
}

FinishedCommand CommandRunner::waitForAny() {
  FinishedCommand finished = std::move(finished_.front());
  finished_.pop_front();
  return finished;
}

ShellCommandRunner::~ShellCommandRunner() {
  for (Running& command : running_) {
    closePipe(command.outputPipe);
    closePipe(command.errorPipe);
    reap(command.pid);
  }
}

size_t ShellCommandRunner::start(const std::string& commandLine) {
  flushStandardOutput();
  const size_t id = nextId_++;
  int output[2] = {-1, -1};
  int errors[2] = {-1, -1};
  pid_t pid = 0;
  if (!holdsNul(commandLine) && ::pipe2(output, O_CLOEXEC) == 0) {
    if (::pipe2(errors, O_CLOEXEC) == 0) {
      pid = spawnShell(commandLine, output[1], errors[1]);
      ::close(errors[1]);
      if (pid == 0) ::close(errors[0]);
    }
    ::close(output[1]);
    if (pid == 0) ::close(output[0]);
  }
  if (pid == 0) {
    failedToStart_.push_back(FinishedCommand{id, 1, {}, {}});
  } else {
    running_.push_back(Running{id, pid, output[0], errors[0], {}, {}});
  }
  return id;
}

FinishedCommand ShellCommandRunner::waitForAny() {
  if (running_.empty() && failedToStart_.empty()) return FinishedCommand{nextId_, 1, {}, {}};
  if (!failedToStart_.empty()) {
    FinishedCommand failed = std::move(failedToStart_.front());
    failedToStart_.pop_front();
    return failed;
  }
  // A command has ended once it closed both pipes (as ninja's subprocesses do):
  // then waiting for its process takes no longer than its exit.
  for (;;) {
    if (std::optional<FinishedCommand> ended = takeEnded()) return std::move(*ended);
    readSome();
  }
}

void ShellCommandRunner::readSome() {
  std::vector<pollfd> open;
  for (const Running& command : running_) {
    for (int descriptor : {command.outputPipe, command.errorPipe}) {
      if (descriptor >= 0) open.push_back(pollfd{descriptor, POLLIN, 0});
    }
  }
  if (::poll(open.data(), open.size(), -1) < 0) return;
  for (Running& command : running_) {
    for (const pollfd& ready : open) {
      if (ready.revents == 0) continue;
      if (ready.fd == command.outputPipe) drainPipe(command.outputPipe, command.output);
      if (ready.fd == command.errorPipe) drainPipe(command.errorPipe, command.errors);
    }
  }
}

std::optional<FinishedCommand> ShellCommandRunner::takeEnded() {
  auto ended = std::find_if(running_.begin(), running_.end(), [](const Running& command) {
    return command.outputPipe < 0 && command.errorPipe < 0;
  });
  if (ended == running_.end()) return std::nullopt;
  FinishedCommand finished{ended->id, reap(ended->pid), std::move(ended->output),
                           std::move(ended->errors)};
  running_.erase(ended);
  return finished;
}

}  // namespace pagequilt
