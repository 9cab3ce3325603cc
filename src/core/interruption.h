// What an interrupted run leaves behind: nothing that looks whole. Once
// installed, SIGINT, SIGTERM and SIGHUP (each unless the program started with
// it ignored, as nohup and the background jobs of scripts arrange) are taken
// by a thread of their own. It stops the main thread where it is, kills the
// process group of every child still running and waits for them, removes
// the paths registered for removal, writes the run's message to standard
// error and ends the program with 128 + the signal's number (130, 143, 129).
// Children are started through spawnChild, each in a process group of its
// own, so that a terminal's Ctrl-C reaches the program alone and the program
// ends them itself, before it removes what they were writing.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <string_view>

namespace pagequilt::interruption {

// Takes over the signals; once, from the main thread, before any other
// thread is started. False when that could not be done (the signals then
// keep their default actions).
bool install();

// While one lives, an interruption stops the thread that made it as it stops
// the main thread, before it removes what the run was writing: a thread of
// the run that writes files (the downloads) makes one at its start.
class StoppedOnInterrupt {
 public:
  StoppedOnInterrupt();
  ~StoppedOnInterrupt();
  StoppedOnInterrupt(const StoppedOnInterrupt&) = delete;
  StoppedOnInterrupt& operator=(const StoppedOnInterrupt&) = delete;
};

// The line written to standard error on an interruption; "Interrupted." until
// a run sets another.
void setMessage(std::string_view message);

// A file, or a directory with everything in it, to remove on an
// interruption; relative paths are taken from the working directory.
void removeOnInterrupt(const std::string& path);
// Takes the path off the list again.
void keep(const std::string& path);

// Renames `from` to `to` and takes `from` off the list, in one step that an
// interruption cannot split: one before it removes the file, one after it
// finds the file in place under its new name. Returns 0, or the errno of
// the rename.
int renameAndKeep(const std::string& from, const std::string& to);

// posix_spawn of path with argv and the file actions (may be null), the
// child in a process group of its own and with the signal mask the program
// started with, and its group recorded for an interruption to end. Returns
// the child's process id, which is also its group's, or 0 when it could not
// be started. environment: the child's, else (null) the program's own.
pid_t spawnChild(const char* path, char* const argv[], const posix_spawn_file_actions_t* actions,
                 char* const environment[] = nullptr);

// Takes the child's group off the record; to be called once the child has
// ended and before it is reaped, so that its id cannot meanwhile be another
// process's.
void childEnded(pid_t child);

}  // namespace pagequilt::interruption
