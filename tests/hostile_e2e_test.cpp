// Pages no sane generator writes, merged end to end: every run must end with
// the right status and messages and a merged document that lost nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/http_server.h"
#include "support/messages.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace pagequilt::test {
namespace {

namespace fs = std::filesystem;

// Reserving the full size first lets even the 10 MB line be built without moving the text as it
// grows.
std::string repeat(const std::string& text, std::size_t times) {
  std::string result;
  result.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) result += text;
  return result;
}

// One run of the tool on p1.html and a second page. The last two members have defaults, so a case
// names them only when the second file is not p2.html or when the run writes an error. Because the
// second page is always written, a case without a link to it leaves an unused empty file beside
// the first.
struct HostileCase {
  const char* name;
  std::string firstPage;
  std::string secondPage;  // the page the first one may link to
  std::vector<std::string> options;
  int files;  // 0: the run fails

  // Parts the merged document must hold, in this order.
  std::vector<std::string> documentParts;
  // Looked for in standard output; an empty string is found in any output, so it checks nothing.
  // errorPart works the same way on standard error.
  std::string messagePart;
  std::string secondName = "p2.html";
  std::string errorPart = "";
};

TEST(HostilePageTest, RunsEndWithTheRightStatusAndLoseNothing) {
  const std::string big(50u << 20, 'x');
  // Five bytes times 2,097,152 gives 10,485,760 bytes without a line break.
  const std::string longLine = repeat("word ", 2u << 20);
  // Five bytes times 10,000. The text after the last separator is the page's foot, so the merged
  // document should keep all but the final five bytes, which is what the substr in the case cuts
  // off.
  const std::string manySeparators = repeat("<hr>s", 10000);
  // With the link to p2.html that the case appends, the foot holds 10,000 links. nowhere.html does
  // not exist, so following any link but the last would make the run fail.
  const std::string manyNextLinks = repeat("<a href=\"nowhere.html\">next</a>", 9999);
  // Strings with a NUL inside are built with an explicit length, since a plain literal would end
  // at the NUL. The length must match the bytes: "p2.html", the NUL, "x" and the line break make
  // 10. Change the text and the count has to change with it.
  const HostileCase cases[] = {
      {"NUL bytes and high bytes in the page and the target",
       std::string("<body>\0\xff<hr>a\0b\x80\xfe<hr><a href=\"p\xe9.html\">next</a>", 47),
       "<hr>two\xff<hr>",
       {},
       2,
       {std::string("<hr>a\0b\x80\xfe\n", 10),
        "<a name=\"p\xe9.html\"></a>\n<hr>two\xff\n<hr>\n</body></html>"},
       "",
       "p\xe9.html"},
      {"NUL byte in a local target cannot name a file",
       "<hr>one<hr>" + std::string("<a href=\"p2.html\0x\">next</a>", 28),
       "<hr>two<hr>",
       {},
       0,
       {"<hr>one\n"},
       std::string("p2.html\0x\n", 10),
       "p2.html",
       std::string("ERROR: Could not open file \"p2.html\0x\". Exit.\n", 46)},
      {"empty page",
       "",
       "",
       {},
       1,
       {std::string(kGeneratorCommentLine) + "\n<a name=\"p1.html\"></a>\n"},
       "Could not find the separator tag \"<hr>\" in the file \"p1.html\". Abort.\n"},
      {"50 MB page",
       "<hr>" + big + "<hr>",
       "",
       {},
       1,
       {"<hr>" + big + "\n<hr>\n</body></html>"},
       ""},
      {"one 10 MB line", "<hr>" + longLine + "<hr>", "", {}, 1, {"<hr>" + longLine + "\n"}, ""},
      {"10,000 separators",
       manySeparators + "<a href=\"p2.html\">next</a>",
       "<hr>two<hr>",
       {},
       2,
       {manySeparators.substr(0, manySeparators.size() - 5) + "\n<a name=\"p2.html\">"},
       ""},
      {"10,000 next links in a foot, the last one counts",
       "<hr>one<hr>" + manyNextLinks + "<a href=\"p2.html\">next</a>",
       "<hr>two<hr>",
       {},
       2,
       {"<hr>one\n", "<a name=\"p2.html\"></a>\n<hr>two\n"},
       ""},
      {"picture tag without a source, stripped",
       "<hr>a<img alt=\"x\">b<img<hr>",
       "",
       {},
       1,
       {"<hr>ab\n"},
       ""},
      {"picture tag without a source, kept with -p",
       "<hr>a<img alt=\"x\">b<hr>",
       "",
       {"-p"},
       1,
       {"<hr>a<img alt=\"x\">b\n"},
       ">> getting pictures...\n"},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    writeFile(dir / "p1.html", c.firstPage);
    writeFile(dir / c.secondName, c.secondPage);
    std::vector<std::string> arguments = c.options;
    arguments.push_back("p1.html");
    ToolRun run = runTool(dir.path(), arguments);
    // A failed run is still checked below for its document parts: the page merged before the
    // failure has to be in out/out.html.
    if (c.files == 0) {
      EXPECT_EQ(1, run.exitStatus);
      EXPECT_FALSE(contains(run.out, ">> Merged"));
    } else {
      EXPECT_EQ(0, run.exitStatus) << run.err;
      EXPECT_TRUE(contains(run.out, ">> Merged " + std::to_string(c.files) + " files.\n"));
    }
    EXPECT_TRUE(contains(run.out, c.messagePart));
    EXPECT_TRUE(contains(run.err, c.errorPart)) << run.err;
    const std::string document = readFile(dir / "out/out.html");
    // Each search starts behind the part found before it, so the parts must appear in the listed
    // order and may not overlap.
    std::size_t from = 0;
    for (const std::string& part : c.documentParts) {
      std::size_t at = document.find(part, from);
      // Prints only the size, because a part can be 50 MB long. A missing part returns from the
      // test, so the cases after it do not run.
      ASSERT_NE(std::string::npos, at) << "missing part of " << part.size() << " bytes";
      from = at + part.size();
    }
  }
}

TEST(HostilePageTest, ShellCharactersInARemoteTargetReachOnlyWget) {
  const std::string target = "a b'c;$(touch pwned)`touch pwned2`|x&y.html";
  ScopedTempDir site;
  writeFile(site / "p1.html", "<hr>one<hr><a href=\"" + target + "\">next</a>");
  // The target has no slash, so it is a valid file name as it stands, and the server can only find
  // the page if the name arrives unchanged.
  writeFile(site / target, "<hr>two<hr>");
  HttpServer server(site.path());
  ScopedTempDir dir;
  ToolRun run = runTool(dir.path(), {server.url("p1.html")});
  EXPECT_EQ(0, run.exitStatus) << run.err;
  EXPECT_TRUE(contains(run.out, ">> Merged 2 files.\n")) << run.out;
  EXPECT_TRUE(contains(readFile(dir / "out/out.html"), "<hr>two\n<hr>\n</body></html>"));
  // The walk covers the whole working directory, since a command run by a shell would leave its
  // file wherever it was started. The target itself contains "pwned", so a downloaded page left
  // behind under that name fails the check too.
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find("pwned"));
  }
}

}  // namespace
}  // namespace pagequilt::test
