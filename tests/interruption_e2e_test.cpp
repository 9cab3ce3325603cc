// An interrupted run leaves nothing that looks whole: the built tool, signalled
// while it waits for a download from a server on 127.0.0.1 that never answers,
// ends its wget, removes tmp/ (book mode with libcurl keeps it, to be taken
// up again) and the document it was writing, says so and exits with 128 +
// the signal's number; and the module alone, signalled while
// a command runs, kills the command and removes a whole directory tree.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/command.h"
#include "core/interruption.h"
#include "support/latency_server.h"
#include "support/messages.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace pagequilt::test {
namespace {

namespace fs = std::filesystem;

// The live processes whose command line holds the text; a zombie's is empty.
std::vector<std::string> processesHolding(const std::string& text) {
  std::vector<std::string> found;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string commandLine = readFile((entry.path() / "cmdline").string());
    if (commandLine.find(text) != std::string::npos) found.push_back(name + " " + commandLine);
  }
  return found;
}

// A page both modes read, its next page named by a "next" link between <hr>s.
constexpr char kFirstPage[] =
    "<html><head><title>One</title></head><body>\n<a href=\"p2.html\">next</a><hr>\n"
    "<p>one</p>\n<hr><a href=\"p2.html\">next</a>\n</body></html>\n";

struct Mode {
  const char* what;
  std::vector<std::string> options;
  bool startsWget;
  const char* message;
  // Book mode with libcurl keeps tmp/ for the same command to take up.
  bool keepsTmp = false;
};

TEST(InterruptionTest, EachSignalEndsTheDownloadsAndLeavesNoDocumentNorTmp) {
  const std::vector<Mode> modes = {
      {"default mode", {}, true, "Interrupted.\n"},
      {"book mode with wget", {"--book", "-a"}, true, "Interrupted; the book was not written.\n"},
      {"book mode with libcurl",
       {"--book"},
       false,
       "Interrupted; the book was not written. The pages downloaded are kept in tmp/: the same "
       "command in this directory takes the run up again.\n",
       true},
  };
  const std::vector<std::pair<int, int>> signals = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const Mode& mode : modes) {
    for (const auto& [signal, status] : signals) {
      SCOPED_TRACE(std::string(mode.what) + ", signal " + std::to_string(signal));
      LatencyServer server;
      server.addFile("/p1.html", kFirstPage);
      server.setBehaviour("/p2.html", Behaviour::kStall);
      ScopedTempDir work;
      std::vector<std::string> arguments = mode.options;
      arguments.push_back(server.url("p1.html"));
      StartedTool tool = startTool(work.path(), arguments);
      ASSERT_TRUE(waitFor([&] { return server.requestsFor("/p2.html") > 0; })) << tool.outSoFar();
      const std::string stalled = server.url("p2.html");
      // The check below would see a wget that outlived the tool.
      if (mode.startsWget) {
        EXPECT_FALSE(processesHolding(stalled).empty());
      }

      ASSERT_EQ(0, ::kill(tool.pid(), signal));
      const ToolRun run = tool.wait(30);
      EXPECT_EQ(status, run.exitStatus);
      EXPECT_TRUE(run.err.ends_with(mode.message)) << run.err;
      EXPECT_FALSE(contains(run.err, "ERROR")) << run.err;
      EXPECT_EQ(mode.keepsTmp, exists(work / "tmp/resume/run"));
      if (!mode.keepsTmp) {
        EXPECT_FALSE(exists(work / "tmp"));
      }
      EXPECT_FALSE(exists(work / "out/out.html"));
      EXPECT_FALSE(exists(work / "out/.out.html.partial"));
      EXPECT_EQ(std::vector<std::string>{}, processesHolding(stalled));
    }
  }
}

// The signal comes from the command itself, so it arrives while the command
// runs; the sleep after it would hold the death test for half a minute if it
// were not killed.
TEST(InterruptionDeathTest, ACommandIsKilledAndRegisteredTreesRemoved) {
  GTEST_FLAG_SET(death_test_style, "fast");
  ScopedTempDir dir;
  writeFile(dir / "tmp/a/b/c.html", "c");
  writeFile(dir / "tmp/d.html", "d");
  writeFile(dir / "partial.html", "cut");
  writeFile(dir / "kept.html", "whole");
  const std::string marker = "29.4731";  // in the sleep's arguments
  EXPECT_EXIT(
      {
        interruption::install();
        interruption::setMessage("Stopped; nothing was written.");
        interruption::removeOnInterrupt(dir / "tmp");
        interruption::removeOnInterrupt(dir / "partial.html");
        interruption::removeOnInterrupt(dir / "kept.html");
        interruption::keep(dir / "kept.html");
        runCommand("kill -TERM $PPID; sleep " + marker);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(143), "Stopped; nothing was written\\.");
  EXPECT_FALSE(exists(dir / "tmp"));
  EXPECT_FALSE(exists(dir / "partial.html"));
  EXPECT_EQ("whole", readFile(dir / "kept.html"));
  EXPECT_EQ(std::vector<std::string>{}, processesHolding(marker));
}

}  // namespace
}  // namespace pagequilt::test
