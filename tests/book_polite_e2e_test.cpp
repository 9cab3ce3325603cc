// Book mode's downloads against servers that take few connections or ask
// the client to slow down, on 127.0.0.1: every page arrives, each asked for
// once, whatever the server takes (a listen queue of 5, one connection at a
// time); robots.txt is read once and kept; 429 and 503 with Retry-After are
// waited out and tried again; a pause between requests keeps one
// connection. Counts and order, never times.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "support/latency_server.h"
#include "support/messages.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace pagequilt::test {
namespace {

using std::chrono::milliseconds;

// "/b/index.html", the contents, listing "/b/p1.html" ... "/b/pN.html", each naming the next.
void addManual(LatencyServer& server, int count) {
  // The pages' items go into one list while the pages are added, so the contents page, itself a
  // page of the book, is added last. With a count of 40 the server holds 41 pages.
  std::string list;
  for (int number = 1; number <= count; ++number) {
    server.addFile("/b/p" + std::to_string(number) + ".html", chainPage(number, count));
    list += "<li><a href=\"p" + std::to_string(number) + ".html\">Page</a>";
  }
  server.addFile("/b/index.html",
                 "<!DOCTYPE html><html><head><title>Manual</title></head><body><ul class=\"toc\">" +
                     list + "</ul></body></html>");
}

// Both numbers are the same because the contents page counts as listed too: merged(41) goes with
// addManual(server, 40).
std::string merged(int pages) {
  return ">> Merged " + std::to_string(pages) + " pages; the contents lists " +
         std::to_string(pages) + ", all merged.\n";
}

// Each path asked for once, robots.txt first, but for `again` asked twice.
void expectEachOnce(const LatencyServer& server, std::size_t pages, std::size_t again = 0) {
  std::vector<std::string> paths = server.requestedPaths();
  // front() on an empty vector is undefined, so this stops first. It leaves only this helper; the
  // calling test goes on.
  ASSERT_FALSE(paths.empty());
  // This has to come before the sort, which loses the order in which the requests came.
  EXPECT_EQ("/robots.txt", paths.front());
  std::sort(paths.begin(), paths.end());
  std::size_t twice = 0;
  // Sorted, equal paths stand side by side, so each repeat counts once; a path asked for three
  // times would add two.
  for (std::size_t i = 1; i < paths.size(); ++i) twice += paths[i] == paths[i - 1] ? 1 : 0;
  EXPECT_EQ(again, twice) << "asked for twice";
  // Together with the count of repeats this fixes the number of different paths. For 41 pages and
  // one repeat, 43 requests less 1 leave 42: robots.txt and the pages.
  EXPECT_EQ(1 + pages + again, paths.size());
}

TEST(BookPoliteTest, EveryServerGetsItsPagesEachOnce) {
  struct Case {
    const char* what;
    LatencyModel model;
    int mostConnections;
    // Asked twice: the request sent over a second connection, which a server
    // of one connection at a time reads only after the first one closes.
    std::size_t askedAgain;
  };
  LatencyModel queueOfFive{milliseconds(0), milliseconds(1)};
  queueOfFive.backlog = 5;
  queueOfFive.closeEach = true;
  LatencyModel oneAtATime{milliseconds(0), milliseconds(1)};
  oneAtATime.oneConnectionAtATime = true;
  LatencyModel parallel{milliseconds(5), milliseconds(5)};
  // The connection counts are upper limits. With a connection closed after each answer, robots.txt
  // and 41 pages may take 42.
  const Case cases[] = {
      {"a listen queue of 5, a connection per answer", queueOfFive, 1 + 41, 0},
      {"one connection at a time, kept alive", oneAtATime, 2, 1},
      {"many connections at once", parallel, 8, 0},
  };
  // Each case has its own server and directory, so counts start at zero and no earlier run's out/
  // is in the way.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LatencyServer server(c.model);
    addManual(server, 40);
    ScopedTempDir work;
    const ToolRun run = runTool(work.path(), {"--book", server.url("b/index.html")});
    ASSERT_EQ(0, run.exitStatus) << run.out << run.err;
    EXPECT_EQ("", run.err);
    EXPECT_TRUE(contains(run.out, merged(41))) << run.out;
    expectEachOnce(server, 41, c.askedAgain);
    // Not an exact count, since how many connections are opened may vary with timing.
    EXPECT_LE(server.connections(), c.mostConnections);
    EXPECT_FALSE(exists(work / "tmp"));
  }
}

TEST(BookPoliteTest, RobotsTxtIsReadOnceAndKept) {
  struct Case {
    const char* what;
    std::string robots;
    std::vector<std::string> options;
    int exitStatus;
    int pagesMerged;
    bool p3Asked;
  };
  // The pages form a chain, so a refused p3 also hides p4 and p5, whose links are never read: 2
  // pages merged and exit status 1. In "allowed again" the longer rule wins, /b/p over /b/, and
  // all 5 arrive.
  const Case cases[] = {
      {"disallowed for anyone", "User-agent: *\nDisallow: /b/p3.html\n", {}, 1, 2, false},
      {"disallowed for pagequilt", "User-agent: pagequilt\nDisallow: /b/p3\n", {}, 1, 2, false},
      {"disallowed for another agent", "User-agent: otherbot\nDisallow: /\n", {}, 0, 5, true},
      {"allowed again", "User-agent: *\nDisallow: /b/\nAllow: /b/p\n", {}, 0, 5, true},
      {"ignored", "User-agent: *\nDisallow: /\n", {"--ignore-robots"}, 0, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LatencyServer server;
    for (int number = 1; number <= 5; ++number) {
      server.addFile("/b/p" + std::to_string(number) + ".html", chainPage(number, 5));
    }
    server.addFile("/robots.txt", c.robots, "text/plain");
    ScopedTempDir work;
    std::vector<std::string> arguments = c.options;
    arguments.push_back("--book");
    arguments.push_back(server.url("b/p1.html"));
    const ToolRun run = runTool(work.path(), arguments);
    EXPECT_EQ(c.exitStatus, run.exitStatus) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, ">> Merged " + std::to_string(c.pagesMerged) + " files.\n"))
        << run.out;
    // An empty option list stands for "robots.txt is obeyed", since the only option used here is
    // --ignore-robots. A case with another option would need its own field for this.
    EXPECT_EQ(c.options.empty() ? 1 : 0, server.requestsFor("/robots.txt"));
    EXPECT_EQ(c.p3Asked ? 1 : 0, server.requestsFor("/b/p3.html"));
    if (!c.p3Asked) {
      EXPECT_EQ("ERROR: Could not download \"" + server.url("b/p3.html") +
                    "\" (the robots.txt of http://127.0.0.1:" + std::to_string(server.port()) +
                    " disallows it); the book goes on without it.\n",
                run.err);
    }
    // This holds for the runs that end with status 1 too: a refused page does not leave tmp/
    // behind as an interruption does.
    EXPECT_FALSE(exists(work / "tmp"));
  }
}

TEST(BookPoliteTest, BusyAnswersAreWaitedOutAndTriedAgain) {
  struct Case {
    const char* what;
    const char* status;
    const char* retryAfter;
    int times;
    int exitStatus;
    int requestsForP2;
    int waits;  // "as its Retry-After asks" lines
  };
  // Where p2 arrives in the end, its requests are the busy answers plus one: two 429s make 3
  // requests and 2 waits. An hour's wait is not begun, so p2 is asked for once. With six busy
  // answers the tool gives up after the sixth, having waited only between tries, 5 times; a
  // seventh request would have been answered.
  const Case cases[] = {
      {"429, a second twice", "429 Too Many Requests", "1", 2, 0, 3, 2},
      {"503, a second once", "503 Service Unavailable", "1", 1, 0, 2, 1},
      {"503, a date gone by", "503 Service Unavailable", "Sun, 06 Nov 1994 08:49:37 GMT", 1, 0, 2,
       1},
      {"429, longer than the tool waits", "429 Too Many Requests", "3600", 1, 1, 1, 0},
      {"429 six times, more than it tries", "429 Too Many Requests", "0", 6, 1, 6, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LatencyServer server;
    for (int number = 1; number <= 3; ++number) {
      server.addFile("/b/p" + std::to_string(number) + ".html", chainPage(number, 3));
    }
    // Only the middle page is busy. p3 is reached through p2's next link, so losing p2 leaves p1
    // alone in the book.
    server.setBusy("/b/p2.html", c.times, c.status, c.retryAfter);
    ScopedTempDir work;
    // The waits are counted from what -v writes to standard error, so that stream is not expected
    // to be empty here.
    const ToolRun run = runTool(work.path(), {"--book", "-v", server.url("b/p1.html")});
    EXPECT_EQ(c.exitStatus, run.exitStatus) << run.out << run.err;
    EXPECT_EQ(c.requestsForP2, server.requestsFor("/b/p2.html"));
    std::size_t waits = 0;
    for (std::size_t at = run.err.find("as its Retry-After asks"); at != std::string::npos;
         at = run.err.find("as its Retry-After asks", at + 1)) {
      ++waits;
    }
    EXPECT_EQ(static_cast<std::size_t>(c.waits), waits) << run.err;
    if (c.exitStatus == 0) {
      EXPECT_TRUE(contains(run.out, ">> Merged 3 files.\n")) << run.out;
      // Trying p2 again must not make the tool ask for the page after it twice.
      EXPECT_EQ(1, server.requestsFor("/b/p3.html"));
    } else {
      EXPECT_TRUE(contains(run.out, ">> Merged 1 files.\n")) << run.out;
      EXPECT_TRUE(contains(run.err, "ERROR: Could not download \"" + server.url("b/p2.html") +
                                        "\" (HTTP " + c.status))
          << run.err;
    }
  }
}

TEST(BookPoliteTest, APauseBetweenRequestsKeepsOneConnectionAndTheToolNamesItself) {
  const struct {
    const char* what;
    std::string robots;
    std::vector<std::string> options;
  } cases[] = {
      {"--wait", "", {"--wait=0.02"}},
      {"Crawl-delay", "User-agent: *\nCrawl-delay: 0.02\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LatencyServer server(LatencyModel{milliseconds(5), milliseconds(5)});
    addManual(server, 12);
    // In the --wait case no robots.txt is added, yet expectEachOnce still wants it asked for
    // first.
    if (!c.robots.empty()) server.addFile("/robots.txt", c.robots, "text/plain");
    ScopedTempDir work;
    std::vector<std::string> arguments = c.options;
    arguments.push_back("--book");
    arguments.push_back(server.url("b/index.html"));
    const ToolRun run = runTool(work.path(), arguments);
    ASSERT_EQ(0, run.exitStatus) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, merged(13))) << run.out;
    expectEachOnce(server, 13);
    // Exact, unlike the limits above: robots.txt and the 13 pages, 14 requests in all, share a
    // single connection.
    EXPECT_EQ(1, server.connections()) << "one request after the other";
    // Only the start is compared, so what follows the slash can change without breaking the test.
    EXPECT_TRUE(server.lastUserAgent().starts_with("pagequilt/")) << server.lastUserAgent();
  }
}

}  // namespace
}  // namespace pagequilt::test
