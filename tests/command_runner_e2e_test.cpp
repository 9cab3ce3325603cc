// The shell runner's commands started side by side: each one's exit status
// and output kept apart from the others', through the real /bin/sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/command.h"
#include "support/temp_dir.h"

namespace pagequilt::test {
namespace {

// Results are keyed by id, so the tests do not depend on which command finishes first. An id
// reported twice would overwrite its entry and leave the map smaller than count.
std::map<size_t, FinishedCommand> waitForAll(ShellCommandRunner& runner, size_t count) {
  std::map<size_t, FinishedCommand> finished;
  for (size_t done = 0; done < count; ++done) {
    FinishedCommand command = runner.waitForAny();
    finished[command.id] = command;
  }
  return finished;
}

TEST(ShellCommandRunnerTest, StartedCommandsKeepTheirOwnStatusAndOutput) {
  ShellCommandRunner runner;
  const std::string big(200000, 'e');  // more than a pipe holds, on both streams
  // The third command fills standard error before it writes any output, so a runner that read one
  // stream to its end first would hang. The last line needs its explicit length, 8 characters, a
  // NUL and 5 more, because a plain literal would stop at the NUL.
  const std::vector<std::string> lines = {
      "printf 'out one'; printf 'err one' >&2",
      "printf 'out two'; exit 3",
      "head -c 200000 /dev/zero | tr '\\0' e >&2; head -c 200000 /dev/zero | tr '\\0' e",
      "kill -TERM $$",
      "no-such-command-here",
      std::string("echo cut\0short", 14),
  };
  std::vector<size_t> ids;
  for (const std::string& line : lines) ids.push_back(runner.start(line));
  EXPECT_EQ((std::vector<size_t>{0, 1, 2, 3, 4, 5}), ids);

  std::map<size_t, FinishedCommand> finished = waitForAll(runner, lines.size());
  ASSERT_EQ(lines.size(), finished.size());
  EXPECT_EQ(0, finished[0].status);
  EXPECT_EQ("out one", finished[0].output);
  EXPECT_EQ("err one", finished[0].errors);
  EXPECT_EQ(3, finished[1].status);
  EXPECT_EQ("out two", finished[1].output);
  EXPECT_EQ("", finished[1].errors);
  EXPECT_EQ(big, finished[2].output);
  EXPECT_EQ(big, finished[2].errors);
  // The shell kills itself with SIGTERM, signal 15, expected as 128 + 15 = 143.
  EXPECT_EQ(128 + 15, finished[3].status);
  EXPECT_EQ(127, finished[4].status);
  // The wording of the shell's message differs between systems, so it need only be there.
  EXPECT_NE("", finished[4].errors);
  EXPECT_EQ(1, finished[5].status);  // never run
  // Had the text up to the NUL been run, "cut" would appear here.
  EXPECT_EQ("", finished[5].output);
}

// The first command can only succeed while the second runs beside it.
TEST(ShellCommandRunnerTest, StartedCommandsRunAtTheSameTime) {
  ScopedTempDir dir;
  const std::string flag = dir / "flag";
  ShellCommandRunner runner;
  // The loop gives up after 200 sleeps of 0.05 seconds, about 10 seconds, so a runner that works
  // one command at a time fails the test instead of hanging it. The closing test for the flag sets
  // the exit status.
  const size_t waiter = runner.start("i=0; while [ ! -e '" + flag +
                                     "' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done; "
                                     "[ -e '" +
                                     flag + "' ]");
  runner.start("touch '" + flag + "'");
  std::map<size_t, FinishedCommand> finished = waitForAll(runner, 2);
  EXPECT_EQ(0, finished[waiter].status);
}

TEST(ShellCommandRunnerTest, WaitingWithNothingStartedDoesNotBlock) {
  ShellCommandRunner runner;
  EXPECT_NE(0, runner.waitForAny().status);
}

}  // namespace
}  // namespace pagequilt::test
