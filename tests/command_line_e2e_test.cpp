// Command lines as a user types them and what each leaves: the exit status,
// what is said where, and which of out/, tmp/ and the book exist after.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/version.h"
#include "support/latency_server.h"
#include "support/loopback.h"
#include "support/messages.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace pagequilt::test {
namespace {

// Runs the tool once per row of a table and compares what each command line leaves behind. The
// fixtures come first: a two-page manual on disk, a single page with rules, a server that holds
// only part of the manual, and a port with no listener. The rows then build their arguments and
// expected messages from those paths and URLs, so the fixtures must exist before the table. Each
// run gets its own working directory, where the loop checks exit status, both output streams and
// the files made.
const char kUsage[] = "Usage: pagequilt [OPTIONS]... [PATH|URL]...\n";

// Title and body go in unescaped, so callers can pass markup and must escape any literal text
// themselves.
std::string page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body>" + body +
         "</body></html>";
}

// An empty out or err demands a silent stream, while any other text only has to occur somewhere in
// it.
struct Outcome {
  const char* what;
  std::vector<std::string> arguments;
  int exitStatus;
  std::string out;                    // a part of standard output ("" : empty)
  std::string err;                    // a part of standard error ("" : empty)
  std::vector<std::string> existing;  // below the working directory after the run
};

// Each path is checked for absence as well as presence, so a row with an empty list demands that
// none of them exists. No row lists "tmp", so it must be gone after successful runs too.
constexpr const char* kMade[] = {"out", "tmp", "out/out.html", "out/out.epub"};

TEST(CommandLineOutcomeTest, EachCommandLineEndsAsItShould) {
  ScopedTempDir dir;
  writeFile(dir / "m/index.html", page("Contents - Guide",
                                       "<h1>Contents</h1><ul class=\"toc\"><li><a href=\"a.html\">"
                                       "A</a></ul>"));
  // Both titles end in " - Guide". The local --list row expects plain "Contents" and "Alpha", the
  // remote one the full "Contents - Guide".
  writeFile(dir / "m/a.html", page("Alpha - Guide", "<h1>Alpha</h1><p>Text.</p>"));
  writeFile(dir / "d/p1.html", "<html><body>\n<hr>\nOne\n<hr>\n</body></html>\n");
  const std::string start = dir / "m/index.html";
  LatencyServer server;
  // Only the contents page is served. Its link to a.html therefore gets a 404, which the remote
  // --list row relies on.
  server.addFile("/m/index.html", readFile(start), "text/html");
  // This path is never written, so opening it fails.
  const std::string missing = dir / "m/missing.html";
  const std::string version = "pagequilt " + std::string(toolVersion()) + "\n";
  // A port that was free a moment ago: nothing listens there.
  int closedPort = 0;
  close(listenOnLoopback(1, closedPort));
  const std::string refusedUrl =
      "http://" + std::string(kLoopbackHost) + ":" + std::to_string(closedPort) + "/m/index.html";
  const std::string noBook = "; no book was written.\n";

  const Outcome outcomes[] = {
      {"an unknown option",
       {"--book", "--bogus", start},
       1,
       "",
       "pagequilt: unknown option \"--bogus\"\n" + std::string(kUsage),
       {}},
      {"combined short options",
       {"-bp", "--book", start},
       1,
       "",
       "pagequilt: cannot read \"-bp\": give short options one by one (-b -p)\n",
       {}},
      {"a value that does not parse",
       {"--epub", "--timeout=abc", start},
       1,
       "",
       "pagequilt: --timeout takes a whole number of seconds, at least 1, not \"abc\"\n",
       {}},
      {"an option after the start page",
       {"--book", start, "-p"},
       1,
       "",
       "pagequilt: the option \"-p\" follows the start page; options come first\n",
       {}},
      {"a missing start page",
       {"--book", missing},
       1,
       ">> starting with",
       "ERROR: Could not open file \"" + missing + "\" (No such file or directory)" + noBook,
       {}},
      {"a missing start page of an e-book",
       {"--epub", "-p", missing},
       1,
       ">> starting with",
       "(No such file or directory)" + noBook,
       {}},
      {"a start page the server does not have",
       {"--book", server.url("m/gone.html")},
       1,
       ">> getting html files...\n" + server.url("m/gone.html") + "\n",
       "ERROR: Could not download \"" + server.url("m/gone.html") + "\" (HTTP 404 Not Found)" +
           noBook,
       {}},
      {"a start page on a server that refuses",
       {"--book", refusedUrl},
       1,
       ">> starting with",
       "tried 3 times)" + noBook,
       {}},
      {"a file: URL",
       {"--book", "file://" + start},
       0,
       ">> Merged 2 pages; the contents lists 2",
       "",
       {"out", "out/out.html"}},
      {"the version", {"--version"}, 0, version, "", {}},
      {"the reading order",
       {"--list", start},
       0,
       start + "\tContents\n" + dir / "m/a.html" + "\tAlpha\n",
       "",
       {}},
      {"the reading order of a remote manual whose listed page is missing",
       {"--list", server.url("m/index.html")},
       1,
       server.url("m/index.html") + "\tContents - Guide\n",
       "(HTTP 404 Not Found); the reading order goes on without it.\n",
       {}},
      {"the default mode passes over what it does not know",
       {"--bogus", dir / "d/p1.html"},
       0,
       ">> Merged 1 files.",
       "",
       {"out", "out/out.html"}},
  };
  for (const Outcome& c : outcomes) {
    SCOPED_TRACE(c.what);
    // The description names the directory, so it must differ between rows and hold no slash. With
    // a shared name, out/ from one run would count as made by the next.
    const std::string work = dir / ("work-" + std::string(c.what));
    // Writing a file creates the directory the tool is to run in.
    writeFile(work + "/.keep", "");
    const ToolRun run = runTool(work, c.arguments);
    EXPECT_EQ(c.exitStatus, run.exitStatus) << run.out << run.err;
    // An empty string is part of every string, so the search below would pass whatever was
    // printed; silence needs its own comparison.
    if (c.out.empty()) {
      EXPECT_EQ("", run.out);
    } else {
      EXPECT_TRUE(contains(run.out, c.out)) << run.out;
    }
    if (c.err.empty()) {
      EXPECT_EQ("", run.err);
    } else {
      EXPECT_TRUE(contains(run.err, c.err)) << run.err;
    }
    // Complaints about the command line itself must close with the usage line, even where a row's
    // expected text stops short of it. Messages that open with "ERROR: " are exempt.
    if (run.err.starts_with("pagequilt: ")) {
      EXPECT_TRUE(run.err.ends_with(kUsage)) << run.err;
    }
    for (const char* made : kMade) {
      // The elements are std::string, so the comparison with the C string is by content, not by
      // address.
      const bool expected =
          std::find(c.existing.begin(), c.existing.end(), made) != c.existing.end();
      EXPECT_EQ(expected, exists(work + "/" + made)) << made;
    }
  }
}

}  // namespace
}  // namespace pagequilt::test
