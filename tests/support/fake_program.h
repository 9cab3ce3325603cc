// Stand-ins for outside programs: executable shell scripts, and a scope in
// which a directory of them comes first on PATH for this process.
#pragma once

#include <string>

namespace pagequilt::test {

// Writes an executable shell script.
void writeScript(const std::string& path, const std::string& body);

// Puts a directory first on PATH for the scope's lifetime.
class ScopedPathPrefix {
 public:
  explicit ScopedPathPrefix(const std::string& directory);
  ~ScopedPathPrefix();
  ScopedPathPrefix(const ScopedPathPrefix&) = delete;
  ScopedPathPrefix& operator=(const ScopedPathPrefix&) = delete;

 private:
  bool hadPath_ = false;
  std::string previous_;
};

}  // namespace pagequilt::test
