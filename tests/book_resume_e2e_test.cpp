// Book mode taken up after an interruption, against a slow server on
// 127.0.0.1: the interrupted run keeps the pages it downloaded in tmp/; the
// same command in the same directory asks for each of them again only with
// its ETag (a 304 reuses the copy), downloads the rest and leaves nothing
// behind; another command does not take it up.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/latency_server.h"
#include "support/messages.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace pagequilt::test {
namespace {

using std::chrono::milliseconds;

// A chain "/b/p1.html" ... "/b/pN.html".
void addChain(LatencyServer& server, int count) {
  for (int number = 1; number <= count; ++number) {
    server.addFile("/b/p" + std::to_string(number) + ".html", chainPage(number, count));
  }
}

TEST(BookResumeTest, TheSameCommandTakesUpItsInterruptedRun) {
  constexpr int kPages = 30;
  LatencyServer server(LatencyModel{milliseconds(0), milliseconds(20)});
  addChain(server, kPages);
  ScopedTempDir work;
  const std::vector<std::string> command = {"--book", server.url("b/p1.html")};
  StartedTool tool = startTool(work.path(), command);
  ASSERT_TRUE(waitFor([&] { return server.requestsFor("/b/p8.html") > 0; })) << tool.outSoFar();
  ASSERT_EQ(0, ::kill(tool.pid(), SIGTERM));
  const ToolRun interrupted = tool.wait(30);
  EXPECT_EQ(143, interrupted.exitStatus) << interrupted.err;
  EXPECT_TRUE(exists(work / "tmp/resume/run"));
  EXPECT_FALSE(exists(work / "out/out.html"));
  const int askedBefore = server.requests();

  // Another command here does not take it up, and leaves it as it is.
  const ToolRun other = runTool(work.path(), {"--book", "-oother.html", command[1]});
  EXPECT_EQ(1, other.exitStatus);
  EXPECT_TRUE(contains(other.out, "WARNING: Directory \"out\" already exists.")) << other.out;
  EXPECT_EQ(askedBefore, server.requests());

  const ToolRun resumed = runTool(work.path(), command);
  ASSERT_EQ(0, resumed.exitStatus) << resumed.out << resumed.err;
  EXPECT_EQ("", resumed.err);
  EXPECT_TRUE(contains(resumed.out, ">> taking up the interrupted run: ")) << resumed.out;
  EXPECT_TRUE(contains(resumed.out, ">> Merged 30 files.\n")) << resumed.out;
  // Each page the first run had is asked for once more, and answered 304.
  const int kept = server.notModifiedAnswers();
  EXPECT_GE(kept, 7);
  EXPECT_LT(kept, kPages);
  EXPECT_TRUE(contains(resumed.out, ">> taking up the interrupted run: " + std::to_string(kept) +
                                        " pages kept in tmp/"))
      << resumed.out;
  for (int number = 1; number <= kPages; ++number) {
    SCOPED_TRACE(number);
    EXPECT_LE(server.requestsFor("/b/p" + std::to_string(number) + ".html"), 2);
  }
  EXPECT_EQ(askedBefore + 1 + kPages, server.requests()) << "robots.txt, then every page once";
  EXPECT_FALSE(exists(work / "tmp"));

  // The book is the one an uninterrupted run writes.
  ScopedTempDir whole;
  const ToolRun straight = runTool(whole.path(), command);
  ASSERT_EQ(0, straight.exitStatus) << straight.err;
  EXPECT_EQ(readFile(whole / "out/out.html"), readFile(work / "out/out.html"));
}

// A page changed since the interruption is downloaded anew, not taken from tmp/.
TEST(BookResumeTest, APageChangedSinceIsDownloadedAgain) {
  LatencyServer server(LatencyModel{milliseconds(0), milliseconds(20)});
  addChain(server, 20);
  server.setExtraDelay("/b/p6.html", milliseconds(30000));
  ScopedTempDir work;
  const std::vector<std::string> command = {"--book", server.url("b/p1.html")};
  StartedTool tool = startTool(work.path(), command);
  ASSERT_TRUE(waitFor([&] { return server.requestsFor("/b/p6.html") > 0; })) << tool.outSoFar();
  ASSERT_EQ(0, ::kill(tool.pid(), SIGTERM));
  EXPECT_EQ(143, tool.wait(30).exitStatus);

  server.setExtraDelay("/b/p6.html", milliseconds(0));
  server.addFile("/b/p2.html",
                 "<!DOCTYPE html><html><head><title>Page 2</title></head><body>"
                 "<main><p>changed</p></main><a rel=\"next\" href=\"p3.html\">N</a>"
                 "</body></html>");
  const ToolRun resumed = runTool(work.path(), command);
  ASSERT_EQ(0, resumed.exitStatus) << resumed.out << resumed.err;
  EXPECT_TRUE(contains(resumed.out, ">> taking up the interrupted run: 5 pages kept in tmp/"))
      << resumed.out;
  EXPECT_EQ(4, server.notModifiedAnswers()) << "p1, p3, p4 and p5 reused; p2 changed";
  const std::string book = readFile(work / "out/out.html");
  EXPECT_TRUE(contains(book, "<p>changed</p>"));
  EXPECT_FALSE(contains(book, "<p>text 2</p>"));
}

}  // namespace
}  // namespace pagequilt::test
