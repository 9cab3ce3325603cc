/*
 * Runs the tool with -h and checks only that it exits with 0.
 */
#include <gtest/gtest.h>

#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace pagequilt::test {
TEST(Smoke, HelpExitsZero) {
  ScopedTempDir dir;
  ToolRun run = runTool(dir.path(), {"-h"});
  EXPECT_EQ(0, run.exitStatus);
}
}  // namespace pagequilt::test
