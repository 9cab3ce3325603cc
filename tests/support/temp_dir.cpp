/*
 * Scope guards that undo their change to the disk or the process on destruction, plus whole-file
 * helpers. Constructors and writeFile throw on failure, while the destructors drop errors.
 */
#include "support/temp_dir.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace pagequilt::test {

ScopedTempDir::ScopedTempDir() {
  std::string pattern = (fs::temp_directory_path() / "pagequilt-test-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so pattern holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ignored;
  // A test may have taken away the owner's access to the directory, which would stop remove_all
  // from emptying it.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::string ScopedTempDir::operator/(const std::string& relative) const {
  return path_ + "/" + relative;
}

// The old directory is read before the change, so the destructor can go back to it.
ScopedWorkingDir::ScopedWorkingDir(const std::string& directory)
    : previous_(fs::current_path().string()) {
  fs::current_path(directory);
}

ScopedWorkingDir::~ScopedWorkingDir() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

void writeFile(const std::string& path, const std::string& content) {
  fs::path target(path);
  if (target.has_parent_path()) fs::create_directories(target.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("could not write " + path);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// symlink_status does not follow links, so a dangling link counts as existing.
bool exists(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

}  // namespace pagequilt::test
