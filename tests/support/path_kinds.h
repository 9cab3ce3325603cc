// Every kind of path that does not name a readable regular file, made in a
// directory of the test: the one table that file access, page reading and
// picture copying are each held to.
#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace pagequilt::test {

struct UnreadablePath {
  const char* what;
  std::string path;
  // The errno value openRegularFile gives for it.
  int error;
};

// Creates what the paths name inside dir (which must stay writable by the
// test). The unreadable file is left out when the test runs as root, whom
// file permissions do not bind.
std::vector<UnreadablePath> makeUnreadablePaths(const ScopedTempDir& dir);

}  // namespace pagequilt::test
