// Test helpers for tests that touch the disk: a fresh directory removed at the
// end of the test, and small whole-file read and write helpers.
#pragma once

#include <string>

namespace pagequilt::test {

class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative.
  std::string operator/(const std::string& relative) const;

 private:
  std::string path_;
};

// Makes the directory the process's working directory for the scope's lifetime.
class ScopedWorkingDir {
 public:
  explicit ScopedWorkingDir(const std::string& directory);
  ~ScopedWorkingDir();
  ScopedWorkingDir(const ScopedWorkingDir&) = delete;
  ScopedWorkingDir& operator=(const ScopedWorkingDir&) = delete;

 private:
  std::string previous_;
};

// Writes bytes exactly, creating parent directories.
void writeFile(const std::string& path, const std::string& content);
// The file's bytes, or "<missing>" when it cannot be read.
std::string readFile(const std::string& path);
bool exists(const std::string& path);

}  // namespace pagequilt::test
