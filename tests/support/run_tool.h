// Runs the built pagequilt binary as a user would: in a given working
// directory, with its output captured and an optional directory put first on PATH.
#pragma once

#include <string>
#include <vector>

namespace pagequilt::test {

struct ToolRun {
  int exitStatus = -1;  // -1 when the run was killed or did not end in time
  std::string out;
  std::string err;
};

struct ToolOptions {
  // Put first on PATH, for fake external programs.
  std::string pathPrefix;
  int timeoutSeconds = 120;
};

// Runs the binary with the arguments (argv[0] is set to invocationName).
ToolRun runTool(const std::string& workDir, const std::vector<std::string>& arguments,
                const ToolOptions& options = {}, const std::string& invocationName = "pagequilt");

}  // namespace pagequilt::test
