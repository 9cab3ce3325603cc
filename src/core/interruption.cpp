#include "core/interruption.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace pagequilt::interruption {
namespace {

// The interrupting thread works while the main thread is stopped at an
// unknown point, perhaps inside malloc or with a stream locked. So from the
// moment it stops it, it only reads what is already in memory and makes
// system calls: no allocation, no stdio, no iostreams.
struct State {
  std::mutex mutex;  // held by the interrupting thread until the program ends
  std::vector<std::string> paths;
  std::vector<pid_t> groups;
  char message[256] = "Interrupted.\n";
  size_t messageLength = 13;
  sigset_t handled;
  sigset_t startMask;  // what children get
  pthread_t mainThread;
  std::vector<pthread_t> otherThreads;  // stopped with the main one
  bool installed = false;
};

// Never destroyed: the interrupting thread may still hold the mutex while
// the main thread runs the destructors of static objects on its way out.
State& state() {
  static State* const instance = new State;
  return *instance;
}

// Counted by each stopped thread in its signal handler, read by the interrupting one.
std::atomic<int> threadsStopped{0};
static_assert(std::atomic<int>::is_always_lock_free,
              "a signal handler may only use lock-free atomics");

void stopHere(int) {
  ++threadsStopped;
  for (;;) ::pause();
}

// A signal reserved for stopping the main thread; the real-time ones are used
// by nothing else here.
int stopSignal() { return SIGRTMIN; }

void sleepMilliseconds(long milliseconds) {
  timespec pause{0, milliseconds * 1000000L};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// The threads end their registration under the mutex, which the
// interrupting thread holds: each one on the list is still running.
void stopThreads(const State& s) {
  int signalled = ::pthread_kill(s.mainThread, stopSignal()) == 0 ? 1 : 0;
  for (pthread_t thread : s.otherThreads) {
    if (::pthread_kill(thread, stopSignal()) == 0) ++signalled;
  }
  for (int waited = 0; waited < 1000 && threadsStopped < signalled; ++waited) {
    sleepMilliseconds(1);
  }
}

// Kills every recorded group and reaps its members; as the program is the
// subreaper of its descendants, a shell's wget comes to it when the shell is
// gone. A member that does not end within two seconds is left behind.
void endChildren(const State& s) {
  for (pid_t group : s.groups) ::kill(-group, SIGKILL);
  int budget = 2000;
  for (pid_t group : s.groups) {
    while (budget > 0) {
      const pid_t reaped = ::waitpid(-group, nullptr, WNOHANG);
      if (reaped < 0 && errno != EINTR) break;  // none of the group left
      if (reaped == 0) {
        sleepMilliseconds(1);
        --budget;
      }
    }
  }
}

void removeTree(int directory, const char* name, int depth);

// Removes what the directory holds; a few passes, since entries removed while
// the directory is read may hide others from the same read.
void emptyDirectory(int directory, int depth) {
  alignas(dirent64) char buffer[4096];
  for (int pass = 0; pass < 3; ++pass) {
    bool removedAny = false;
    ::lseek(directory, 0, SEEK_SET);
    ssize_t got;
    while ((got = ::getdents64(directory, buffer, sizeof buffer)) > 0) {
      for (ssize_t offset = 0; offset < got;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
        offset += entry->d_reclen;
        const char* entryName = entry->d_name;
        if (entryName[0] == '.' &&
            (entryName[1] == '\0' || (entryName[1] == '.' && entryName[2] == '\0'))) {
          continue;
        }
        removeTree(directory, entryName, depth + 1);
        removedAny = true;
      }
    }
    if (!removedAny) return;
  }
}

void removeTree(int directory, const char* name, int depth) {
  if (::unlinkat(directory, name, 0) == 0 || errno == ENOENT || depth > 32) return;
  const int inner = ::openat(directory, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (inner < 0) return;
  emptyDirectory(inner, depth);
  ::close(inner);
  ::unlinkat(directory, name, AT_REMOVEDIR);
}

[[noreturn]] void interrupted(State& s, int signal) {
  s.mutex.lock();  // kept: from here on nothing may start or register
  stopThreads(s);
  endChildren(s);
  for (auto path = s.paths.rbegin(); path != s.paths.rend(); ++path) {
    removeTree(AT_FDCWD, path->c_str(), 0);
  }
  for (size_t written = 0; written < s.messageLength;) {
    const ssize_t wrote = ::write(STDERR_FILENO, s.message + written, s.messageLength - written);
    if (wrote <= 0 && errno != EINTR) break;
    if (wrote > 0) written += static_cast<size_t>(wrote);
  }
  ::_exit(128 + signal);
}

void watchSignals() {
  State& s = state();
  int signal = 0;
  while (::sigwait(&s.handled, &signal) != 0) {
  }
  interrupted(s, signal);
}

}  // namespace

bool install() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.installed) return true;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &s.startMask);
  sigemptyset(&s.handled);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
      sigaddset(&s.handled, signal);
    }
  }
  struct sigaction stop {};
  stop.sa_handler = stopHere;
  sigfillset(&stop.sa_mask);
  if (::sigaction(stopSignal(), &stop, nullptr) != 0) return false;
  s.mainThread = ::pthread_self();
#ifdef __linux__
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
  // Blocked here before the thread starts, so that every thread made later
  // has them blocked too and the watching thread is the only one to take them.
  ::pthread_sigmask(SIG_BLOCK, &s.handled, nullptr);
  try {
    std::thread(watchSignals).detach();
  } catch (const std::system_error&) {
    ::pthread_sigmask(SIG_SETMASK, &s.startMask, nullptr);
    return false;
  }
  s.installed = true;
  return true;
}

StoppedOnInterrupt::StoppedOnInterrupt() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.otherThreads.push_back(::pthread_self());
}

StoppedOnInterrupt::~StoppedOnInterrupt() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  const pthread_t self = ::pthread_self();
  std::erase_if(s.otherThreads, [&](pthread_t thread) { return ::pthread_equal(thread, self); });
}

void setMessage(std::string_view message) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  const size_t length = std::min(message.size(), sizeof s.message - 1);
  std::copy_n(message.data(), length, s.message);
  s.message[length] = '\n';
  s.messageLength = length + 1;
}

void removeOnInterrupt(const std::string& path) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.paths.push_back(path);
}

void keep(const std::string& path) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::erase(s.paths, path);
}

int renameAndKeep(const std::string& from, const std::string& to) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (std::rename(from.c_str(), to.c_str()) != 0) return errno;
  std::erase(s.paths, from);
  return 0;
}

pid_t spawnChild(const char* path, char* const argv[], const posix_spawn_file_actions_t* actions,
                 char* const environment[]) {
  State& s = state();
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return 0;
  std::lock_guard<std::mutex> lock(s.mutex);
  sigset_t mask;
  if (s.installed) {
    mask = s.startMask;
  } else {
    ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  }
  posix_spawnattr_setsigmask(&attributes, &mask);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  pid_t child = 0;
  if (posix_spawn(&child, path, actions, &attributes, argv, environment ? environment : environ) !=
      0) {
    child = 0;
  }
  posix_spawnattr_destroy(&attributes);
  if (child != 0) s.groups.push_back(child);
  return child;
}

void childEnded(pid_t child) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::erase(s.groups, child);
}

}  // namespace pagequilt::interruption
