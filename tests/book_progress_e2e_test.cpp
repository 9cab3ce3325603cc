// What a book-mode run says, as a person at a terminal and as a script see
// it: the progress line on a terminal, standard output the same whatever
// standard error is, and -q, which leaves standard output empty and keeps
// every error.
#include <gtest/gtest.h>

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

std::string page(const std::string& body) {
  return "<!DOCTYPE html><html><head><title>T</title></head><body>" + body + "</body></html>";
}

// A start page that is the manual's contents, and the pages it lists, each
// with a picture of its name.
std::vector<std::pair<std::string, std::string>> manual(const std::vector<std::string>& listed) {
  std::string contents = "<h1>Contents</h1><ul class=\"toc\">";
  for (const std::string& name : listed) {
    contents += "<li><a href=\"" + name + ".html\">" + name + "</a>";
  }
  std::vector<std::pair<std::string, std::string>> files = {
      {"index.html", page(contents + "</ul>")}};
  for (const std::string& name : listed) {
    files.emplace_back(name + ".html", page("<h1>" + name + "</h1><img src=\"" + name +
                                            ".png\" alt=\"\"><p>Text of " + name + ".</p>"));
  }
  return files;
}

// The escapes and carriage returns of a terminal's bytes, readable in a failure.
std::string visible(const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == '\r')
      text += "\\r";
    else if (c == '\033')
      text += "\\e";
    else
      text += c;
  }
  return text;
}

ToolOptions onTerminal(const std::string& term) {
  ToolOptions options;
  options.stderrOnTerminal = true;
  options.environment = {"TERM=" + term};
  return options;
}

TEST(BookProgressTest, ATerminalSeesOneLineRewrittenInPlaceAndStandardOutputIsUnchanged) {
  // Each answer takes longer than the line waits between two drawings, so
  // that it is drawn again once the contents is known, and once a picture
  // has come. The second picture comes last, so that the line counts the
  // first while the others download.
  LatencyServer server(LatencyModel{milliseconds(0), milliseconds(300)});
  for (const auto& [path, content] : manual({"a", "b", "c"})) {
    server.addFile("/m/" + path, content, "text/html");
  }
  for (const char* picture : {"/m/a.png", "/m/b.png", "/m/c.png"}) {
    server.addFile(picture, "picture bytes", "image/png");
  }
  server.setExtraDelay("/m/b.png", milliseconds(600));
  const std::vector<std::string> arguments = {"--book", "-p", server.url("m/index.html")};
  ScopedTempDir plainWork;
  const ToolRun plain = runTool(plainWork.path(), arguments);
  ASSERT_EQ(0, plain.exitStatus) << plain.err;
  EXPECT_EQ("", plain.err) << "without a terminal, no progress line";
  EXPECT_TRUE(contains(plain.out, "the contents lists 4, all merged.")) << plain.out;

  const struct {
    const char* what;
    const char* term;
    bool shown;
  } cases[] = {
      {"a terminal", "xterm", true},
      {"a terminal that cannot take a line back", "dumb", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir work;
    const ToolRun run = runTool(work.path(), arguments, onTerminal(c.term));
    ASSERT_EQ(0, run.exitStatus) << visible(run.err);
    EXPECT_EQ(plain.out, run.out) << "standard output is what scripts and logs have always seen";
    EXPECT_EQ(readFile(plainWork / "out/out.html"), readFile(work / "out/out.html"));
    if (!c.shown) {
      EXPECT_EQ("", run.err);
      continue;
    }
    EXPECT_TRUE(run.err.starts_with("\r0 pages, 0 bytes in 0:00\033[K")) << visible(run.err);
    EXPECT_TRUE(contains(run.err, "\r1 of 4 pages, ")) << visible(run.err);
    EXPECT_TRUE(contains(run.err, " left\033[K")) << "an estimate of what remains";
    EXPECT_TRUE(contains(run.err, "\r4 of 4 pages, 1 picture, ")) << visible(run.err);
    EXPECT_TRUE(contains(run.err, "\r4 of 4 pages, 2 pictures, ")) << visible(run.err);
    EXPECT_TRUE(run.err.ends_with("\033[K\r\033[K")) << "taken off at the end";
    EXPECT_FALSE(contains(run.err, "\n")) << "one line, rewritten in place";
  }
}

// A listed page that is missing and a picture that is: errors that -q keeps
// as they are, with the exit status; standard output says nothing, and on
// a terminal no progress line comes between the errors.
TEST(BookProgressTest, QuietLeavesStandardOutputEmptyAndKeepsEveryError) {
  ScopedTempDir dir;
  for (const auto& [path, content] : manual({"a", "gone"})) {
    if (path != "gone.html") writeFile(dir / ("site/" + path), content);
  }
  writeFile(dir / "site/a.html", page("<h1>a</h1><img src=\"missing.png\" alt=\"\">"));
  const std::string start = dir / "site/index.html";
  writeFile(dir / "plain/.keep", "");
  const ToolRun plain = runTool(dir / "plain", {"--book", "-p", start});
  ASSERT_EQ(1, plain.exitStatus) << plain.out << plain.err;
  EXPECT_TRUE(contains(plain.err, "gone.html\" (No such file or directory)")) << plain.err;
  EXPECT_TRUE(contains(plain.err, pictureNotFound(dir / "site/missing.png"))) << plain.err;
  EXPECT_TRUE(contains(plain.out, "the contents lists 3, 1 not merged.")) << plain.out;

  for (const char* quiet : {"-q", "--quiet"}) {
    for (bool terminal : {false, true}) {
      const std::string what = std::string(quiet) + (terminal ? " on a terminal" : "");
      SCOPED_TRACE(what);
      // Beside the first run's, so that the book's paths to the site are the same.
      const std::string work = dir / what;
      writeFile(work + "/.keep", "");
      const ToolRun run = runTool(work, {"--book", quiet, "-p", start},
                                  terminal ? onTerminal("xterm") : ToolOptions());
      EXPECT_EQ(1, run.exitStatus);
      EXPECT_EQ("", run.out);
      EXPECT_EQ(plain.err, run.err);
      EXPECT_EQ(readFile(dir / "plain/out/out.html"), readFile(work + "/out/out.html"));
    }
  }
}

// The default mode is kept as it was: -q is one of the options it passes over.
TEST(BookProgressTest, TheDefaultModeTakesNoNoticeOfQuiet) {
  ScopedTempDir dir;
  writeFile(dir / "docs/p1.html",
            "<html><body>\n<hr>\nOne\n<hr>\n<a href=\"p2.html\">Next</a>\n</body></html>\n");
  writeFile(dir / "docs/p2.html", "<html><body>\n<hr>\nTwo\n<hr>\n</body></html>\n");
  writeFile(dir / "plain/.keep", "");
  writeFile(dir / "quiet/.keep", "");
  const ToolRun plain = runTool(dir / "plain", {dir / "docs/p1.html"});
  const ToolRun quiet = runTool(dir / "quiet", {"-q", dir / "docs/p1.html"});
  ASSERT_EQ(0, plain.exitStatus) << plain.err;
  EXPECT_TRUE(contains(plain.out, ">> Merged 2 files.")) << plain.out;
  EXPECT_EQ(plain.exitStatus, quiet.exitStatus);
  EXPECT_EQ(plain.out, quiet.out);
  EXPECT_EQ(plain.err, quiet.err);
  EXPECT_EQ(readFile(dir / "plain/out/out.html"), readFile(dir / "quiet/out/out.html"));
}

}  // namespace
}  // namespace pagequilt::test
