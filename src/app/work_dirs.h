// The working directories both runs use: kOutputDir for the result and
// kTempDir for downloads and what waits until the end of a run. Neither may
// exist before a run: files left in them could be taken for this run's;
// only a book-mode run interrupted before finds them again, its own.
#pragma once

#include <string>

namespace pagequilt {

class CommandRunner;

// Creates kOutputDir, then kTempDir; false after printing why not.
bool makeWorkDirs();

// Creates kTempDir alone, for a run that writes no result; false after
// printing why not.
bool makeTempDir();

// Where a book-mode run that can be taken up again keeps what it downloaded
// (a directory in kTempDir), and the record of which run it is.
inline constexpr char kResumeDir[] = "tmp/resume";
inline constexpr char kResumeRecord[] = "tmp/resume/run";

enum class WorkDirs { kNotMade, kMade, kTakenUp };

// For a book-mode run that is kept when interrupted: when kResumeRecord
// holds runKey, the interrupted run of the same command, taken up (what
// kTempDir holds beside kResumeDir, and the pictures directory in
// kOutputDir, go: they are remade); else both directories made new, as
// makeWorkDirs makes them, with kResumeDir and its record. Neither is
// removed on an interruption. Says why when they could not be made.
WorkDirs makeResumableWorkDirs(const std::string& runKey);

// Deletes kTempDir and everything in it; says so when that fails.
void removeTempDir(CommandRunner& runner);

// The same within the process, for book mode, whose kTempDir holds a file
// for each page downloaded: its files are removed on several threads.
void removeBookTempDir();

// Deletes kTempDir, then kOutputDir when nothing is left in it: what a run
// made before it found it had nothing to write.
void removeWorkDirs(CommandRunner& runner);

}  // namespace pagequilt
