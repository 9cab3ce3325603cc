// Whole chains merged end to end, from local files and over the real wget
// against a web server on 127.0.0.1, including chains that lead back to a
// page merged before.
#include <gtest/gtest.h>

#include "support/http_server.h"
#include "support/messages.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace pagequilt::test {
namespace {

// A page whose navigation foot links "next" to nextTarget (none when empty).
std::string page(const std::string& text, const std::string& nextTarget) {
  // With an empty nextTarget the foot holds no link at all, which is how the last page of a test
  // chain ends it.
  std::string foot = nextTarget.empty() ? "" : "<a href=\"" + nextTarget + "\">Next</a>\n";
  // Two separators split the page: the "Up" link stands before the first, the text between them,
  // and the "Next" link after the last. The merged file is expected to keep the first page's head,
  // the texts, and one closing foot without the link.
  return "<html><body>\n<a href=\"index.html\">Up</a>\n<hr>\n" + text + "\n<hr>\n" + foot +
         "</body></html>\n";
}

bool endsClosed(const std::string& document) {
  // The closing has no newline after </html>, although page() writes one, so a page copied through
  // unchanged would not pass.
  const std::string closing = "<hr>\n</body></html>";
  // The size is compared first because the subtraction is unsigned: for a shorter document it
  // would wrap round, and compare() would throw std::out_of_range.
  return document.size() >= closing.size() &&
         document.compare(document.size() - closing.size(), closing.size(), closing) == 0;
}

TEST(ChainTest, LocalChainOfThreePages) {
  ScopedTempDir dir;
  // The link points forward to a page merged later, and is expected to come out as the bare
  // fragment "#end".
  writeFile(dir / "docs/p1.html", page("One, see <a href=\"p3.html#end\">the end</a>", "p2.html"));
  writeFile(dir / "docs/p2.html", page("Two", "sub/p3.html"));
  writeFile(dir / "docs/sub/p3.html", page("Three", ""));
  ToolRun run = runTool(dir.path(), {"docs/p1.html"});
  EXPECT_EQ(0, run.exitStatus) << run.err;
  EXPECT_EQ(
      ">> starting with \"docs/p1.html\"\n>> getting html files...\n"
      "docs/p1.html\ndocs/p2.html\ndocs/sub/p3.html\n"
      "\n>> Merged 3 files.\n>> Written to \"out/out.html\"\n",
      run.out);
  const std::string document = readFile(dir / "out/out.html");
  // One long string checks order and spacing together: the "Up" links of pages two and three and
  // the "Next" links would break the match if they were left between the texts.
  EXPECT_TRUE(contains(document,
                       "<a name=\"p1.html\"></a>\n<html><body>\n<a href=\"index.html\">Up</a>\n\n"
                       "<hr>\nOne, see <a href=\"#end\">the end</a>\n\n"
                       "<a name=\"p2.html\"></a>\n<hr>\nTwo\n\n"
                       "<a name=\"sub/p3.html\"></a>\n<hr>\nThree\n\n<hr>\n</body></html>"))
      << document;
  EXPECT_FALSE(exists(dir / "tmp"));
}

TEST(ChainTest, PageThatCannotBeSplitEndsTheChainNotTheRun) {
  ScopedTempDir dir;
  writeFile(dir / "p1.html", page("One", "p2.html"));
  writeFile(dir / "p2.html", "<html><body>no separators</body></html>");
  ToolRun run = runTool(dir.path(), {"p1.html"});
  EXPECT_EQ(0, run.exitStatus);
  // The page without separators still counts, hence 2 files, and the exit status stays 0.
  EXPECT_TRUE(contains(run.out,
                       "Could not find the separator tag \"<hr>\" in the file \"p2.html\". Abort.\n"
                       "\n>> Merged 2 files.\n"));
  EXPECT_FALSE(exists(dir / "tmp"));
}

TEST(ChainTest, RemoteChainWithRelativeReferences) {
  ScopedTempDir site;
  writeFile(site / "a/b/p1.html", page("One", "p2.html"));
  // Seen from a/b/p2.html, "../c/p3.html" is a/c/p3.html; the server must be asked for that path
  // with the dots already resolved.
  writeFile(site / "a/b/p2.html", page("Two", "../c/p3.html"));
  writeFile(site / "a/c/p3.html", page("Three", ""));
  HttpServer server(site.path());
  ScopedTempDir dir;
  ToolRun run = runTool(dir.path(), {server.url("a/b/p1.html")});
  EXPECT_EQ(0, run.exitStatus) << run.err;
  // Downloaded pages are listed under tmp by file name alone, so the third page's anchor is
  // "p3.html" without its directory, unlike "sub/p3.html" in the local chain.
  EXPECT_TRUE(contains(run.out, "tmp/p1.html\ntmp/p2.html\ntmp/p3.html\n\n>> Merged 3 files.\n"));
  const std::string document = readFile(dir / "out/out.html");
  EXPECT_TRUE(contains(document, "<a name=\"p3.html\"></a>\n<hr>\nThree\n\n<hr>\n</body></html>"));
  EXPECT_EQ((std::vector<std::string>{"/a/b/p1.html", "/a/b/p2.html", "/a/c/p3.html"}),
            server.requestedPaths());
  EXPECT_FALSE(exists(dir / "tmp"));
}

TEST(ChainTest, LocalChainTurnsRemoteAtAnAbsoluteLink) {
  ScopedTempDir site;
  writeFile(site / "r/p2.html", page("Two", "p3.html"));
  writeFile(site / "r/p3.html", page("Three", ""));
  HttpServer server(site.path());
  ScopedTempDir dir;
  // Once the chain has gone to the server, the relative "p3.html" on page two must resolve against
  // r/ there, since the local directory holds no such file.
  writeFile(dir / "p1.html", page("One", server.url("r/p2.html")));
  ToolRun run = runTool(dir.path(), {"p1.html"});
  EXPECT_EQ(0, run.exitStatus) << run.err;
  EXPECT_TRUE(contains(run.out, "p1.html\ntmp/p2.html\ntmp/p3.html\n\n>> Merged 3 files.\n"));
}

TEST(ChainTest, ChainsThatLeadBackEndWithAMessage) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> pages;  // path, next target
    std::string start;
    // The link as the page spells it, which the message must quote unresolved.
    std::string target;
    // Pages merged before the link that leads back; the repeated page is not counted again.
    int files;
  };
  const Case cases[] = {
      {"two-page cycle", {{"p1.html", "p2.html"}, {"p2.html", "p1.html"}}, "p1.html", "p1.html", 2},
      {"self link", {{"p1.html", "p1.html"}}, "p1.html", "p1.html", 1},
      {"dot spelling",
       {{"d/p1.html", "p2.html"}, {"d/p2.html", "./p1.html"}},
       "d/p1.html",
       "./p1.html",
       2},
      // Local links resolve against the start page's directory, d.
      {"spelling through a subdirectory",
       {{"d/p1.html", "sub/p2.html"}, {"d/sub/p2.html", "sub/../p1.html"}},
       "d/p1.html",
       "sub/../p1.html",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    for (const auto& [path, target] : c.pages) writeFile(dir / path, page(path, target));
    ToolRun run = runTool(dir.path(), {c.start});
    EXPECT_EQ(0, run.exitStatus);
    // In the last case "sub/../p1.html" taken from d gives d/p1.html, the start page, so the run
    // stops at 2 files. Taken from d/sub it would give d/sub/p1.html, which does not exist.
    EXPECT_TRUE(contains(
        run.out, leadsBack(c.target) + "\n>> Merged " + std::to_string(c.files) + " files.\n"))
        << run.out;
    EXPECT_TRUE(endsClosed(readFile(dir / "out/out.html")));
  }
}

TEST(ChainTest, RemoteCycleEndsWithoutFetchingAgain) {
  ScopedTempDir site;
  writeFile(site / "s/p1.html", page("One", "p2.html"));
  // Without its dot segments and fragment this is /s/p1.html, the page the chain began with.
  writeFile(site / "s/p2.html", page("Two", "../s/./p1.html#top"));
  HttpServer server(site.path());
  ScopedTempDir dir;
  ToolRun run = runTool(dir.path(), {server.url("s/p1.html")});
  EXPECT_EQ(0, run.exitStatus) << run.err;
  EXPECT_TRUE(contains(run.out, leadsBack("../s/./p1.html#top") + "\n>> Merged 2 files.\n"))
      << run.out;
  // One request for each page; a third would mean the first page was fetched again before the
  // cycle was noticed.
  EXPECT_EQ(2u, server.requestedPaths().size());
  EXPECT_TRUE(endsClosed(readFile(dir / "out/out.html")));
}

}  // namespace
}  // namespace pagequilt::test
