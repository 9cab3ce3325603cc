#include "app/work_dirs.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

#include "core/command.h"
#include "core/constants.h"
#include "core/file_io.h"
#include "core/interruption.h"

namespace pagequilt {
namespace {

bool makeWorkDir(const std::string& name) {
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
  std::remove(kOutputDir);
}

void removeTempDir(CommandRunner& runner) {
  if (std::remove(kTempDir) == 0) return;
  if (runner.run(std::string("rm -r ") + kTempDir) != 0) {
    std::cout << ">> Could not remove tmp directory, remove it manually.\n";
  }
}

}  // namespace pagequilt
