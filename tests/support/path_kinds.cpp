/*
 * Builds a table of paths that cannot be read as regular files, each with its expected errno
 * value, creating the needed entries under "kinds" in the test's directory. Entries for missing
 * things are deliberately not created.
 */
#include "support/path_kinds.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

namespace pagequilt::test {

std::vector<UnreadablePath> makeUnreadablePaths(const ScopedTempDir& dir) {
  namespace fs = std::filesystem;
  writeFile(dir / "kinds/page.html", "text");
  // create_directory makes only the last component, so "kinds" must already exist at this point.
  fs::create_directory(dir / "kinds/directory");
  fs::create_directory_symlink(dir / "kinds/directory", dir / "kinds/link-to-directory");
  // A relative link target is resolved from the link's own directory, here to kinds/nowhere.html,
  // which is never made.
  fs::create_symlink("nowhere.html", dir / "kinds/dangling.html");
  if (mkfifo((dir / "kinds/fifo").c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");

  std::vector<UnreadablePath> paths = {
      {"missing file", dir / "kinds/missing.html", ENOENT},
      {"directory", dir / "kinds/directory", EISDIR},
      {"directory with a trailing slash", dir / "kinds/directory/", EISDIR},
      {"link to a directory", dir / "kinds/link-to-directory", EISDIR},
      {"dangling link", dir / "kinds/dangling.html", ENOENT},
      // Must neither block waiting for a writer nor be read.
      {"FIFO", dir / "kinds/fifo", EINVAL},
      {"device that never ends", "/dev/zero", EINVAL},
      {"empty path", "", ENOENT},
      // Not the shorter page.html that the path names as a C string.
      {"NUL byte in the path", dir / "kinds/page.html" + std::string("\0.x", 3), EINVAL},
  };
  if (geteuid() != 0) {
    writeFile(dir / "kinds/locked.html", "text");
    // Permissions are removed only after writing, since opening the file for writing would fail
    // afterwards.
    chmod((dir / "kinds/locked.html").c_str(), 0);
    paths.push_back({"file without read permission", dir / "kinds/locked.html", EACCES});
  }
  return paths;
}

}  // namespace pagequilt::test
