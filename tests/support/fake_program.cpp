/*
 * Writes executable shell scripts and puts a directory first on PATH for a scope, changing the
 * environment of the whole process.
 */
#include "support/fake_program.h"

#include <sys/stat.h>

#include <cstdlib>

#include "support/temp_dir.h"

namespace pagequilt::test {

void writeScript(const std::string& path, const std::string& body) {
  writeFile(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
}

ScopedPathPrefix::ScopedPathPrefix(const std::string& directory) {
  const char* path = std::getenv("PATH");
  // An unset PATH is remembered apart from an empty one, so that the destructor can unset it
  // again.
  hadPath_ = path != nullptr;
  if (hadPath_) previous_ = path;
  ::setenv("PATH", (directory + ":" + (hadPath_ ? previous_ : "/usr/bin:/bin")).c_str(), 1);
}

ScopedPathPrefix::~ScopedPathPrefix() {
  if (hadPath_) {
    ::setenv("PATH", previous_.c_str(), 1);
  } else {
    ::unsetenv("PATH");
  }
}

}  // namespace pagequilt::test
