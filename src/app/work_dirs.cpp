/*
 * Makes and removes the directories a run works in. makeWorkDirs and makeTempDir accept only
 * directories they create themselves and register the temporary one for removal on interruption.
 * makeResumableWorkDirs registers nothing, and takes up existing directories when the stored
 * record equals the run's key.
 */
#include "app/work_dirs.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "core/command.h"
#include "core/constants.h"
#include "core/file_io.h"
#include "core/interruption.h"
#include "core/worker_pool.h"

namespace pagequilt {
namespace {

bool makeWorkDir(const std::string& name) {
  // Creating without looking first lets the call itself report an existing directory, as EEXIST.
  const int error = makeDirectory(name);
  if (error == 0) return true;
  if (error == EEXIST) {
    std::cout << "WARNING: Directory \"" << name << "\" already exists.\nPlease remove it first "
              << "(because in case it already contains files you might get funny results). Exit.\n";
  } else {
    std::cout << "ERROR: Could not create directory \"" << name << "\". Exit.\n";
  }
  return false;
}

}  // namespace

bool makeWorkDirs() {
  if (!makeWorkDir(kOutputDir) || !makeWorkDir(kTempDir)) return false;
  // Registered only once this run has made it, so a directory that was there before is never
  // marked for removal.
  interruption::removeOnInterrupt(kTempDir);
  return true;
}

bool makeTempDir() {
  if (!makeWorkDir(kTempDir)) return false;
  interruption::removeOnInterrupt(kTempDir);
  return true;
}

void removeWorkDirs(CommandRunner& runner) {
  removeTempDir(runner);
  // This removes the directory only if it is empty, so written output stays; the result is ignored
  // for that reason.
  std::remove(kOutputDir);
}

namespace {

// Removes everything in directory but the entry named keep.
void clearBeside(const std::string& directory, const std::string& keep) {
  std::error_code error;
  // With the error code given, a directory that cannot be opened yields no entries instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    if (entry.path().filename() == keep) continue;
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

bool isRunOf(const std::string& runKey) {
  const FileBytes record = readRegularFile(kResumeRecord);
  // The whole content must match; a record that cannot be read counts as another run.
  return record.bytes && *record.bytes == runKey;
}

}  // namespace

WorkDirs makeResumableWorkDirs(const std::string& runKey) {
  if (isRunOf(runKey)) {
    // The output directory may be gone although the record still matches; it is then made anew.
    if (!pathExists(kOutputDir) && !makeWorkDir(kOutputDir)) return WorkDirs::kNotMade;
    clearBeside(kTempDir, "resume");
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(kOutputDir) / kPicturesDir, ignored);
    return WorkDirs::kTakenUp;
  }
  if (!makeWorkDir(kOutputDir) || !makeWorkDir(kTempDir)) return WorkDirs::kNotMade;
  // The record comes last, so a matching one means the steps before it succeeded.
  if (makeDirectory(kResumeDir) != 0 || writeFile(kResumeRecord, runKey) != 0) {
    std::cout << "ERROR: Could not create directory \"" << kResumeDir << "\". Exit.\n";
    return WorkDirs::kNotMade;
  }
  return WorkDirs::kMade;
}

namespace {

void sayTempDirStays() { std::cout << ">> Could not remove tmp directory, remove it manually.\n"; }

}  // namespace

void removeTempDir(CommandRunner& runner) {
  // Succeeds at once on an empty directory; otherwise the command removes it with its contents.
  if (std::remove(kTempDir) == 0) return;
  if (runner.run(std::string("rm -r ") + kTempDir) != 0) sayTempDirStays();
}

void removeBookTempDir() {
  // Failure only prints the notice; the caller is not told.
  if (removeTree(kTempDir, wideHelperThreads() + 1) != 0) sayTempDirStays();
}

}  // namespace pagequilt
