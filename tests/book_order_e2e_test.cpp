// The order a book holds its pages in, as a user sees it in each kind of
// book: a page the contents lists that no next link reaches is read only
// once the chain has ended, and stands where the contents places it all
// the same, in the HTML book's sections and table of contents, in --list,
// and in the e-book's spine, navigation document and NCX.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/epubcheck.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace pagequilt::test {
namespace {

std::string titled(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body><h1>" + title +
         "</h1>" + body + "</body></html>";
}

// What stands between each `before` and the next `until` after it, in the
// order they stand; with a suffix, only what ends with it, without it.
// (std::regex is left out: GCC 12 warns inside <regex> in the sanitizer build.)
std::vector<std::string> between(const std::string& text, const std::string& before, char until,
                                 const std::string& suffix = "") {
  std::vector<std::string> found;
  for (std::size_t at = text.find(before); at != std::string::npos;
       at = text.find(before, at + 1)) {
    const std::size_t begin = at + before.size();
    const std::size_t end = text.find(until, begin);
    if (end == std::string::npos) break;
    std::string part = text.substr(begin, end - begin);
    if (!suffix.empty()) {
      if (!part.ends_with(suffix)) continue;
      part.resize(part.size() - suffix.size());
    }
    found.push_back(std::move(part));
  }
  return found;
}

// The contents lists B, C and D; B's next link passes C by and D's leads
// back to the start: C is reached by no next link.
void writeManual(const ScopedTempDir& dir) {
  writeFile(dir / "site/index.html",
            titled("Book",
                   "<ul class=\"toc\"><li><a href=\"b.html\">B</a></li><li><a href=\"c.html\">C</a>"
                   "</li><li><a href=\"d.html\">D</a></li></ul><a rel=\"next\" href=\"b.html\">"
                   "Next</a>"));
  writeFile(dir / "site/b.html", titled("B", "<p>b</p><a rel=\"next\" href=\"d.html\">Next</a>"));
  writeFile(dir / "site/c.html", titled("C", "<p>c</p>"));
  writeFile(dir / "site/d.html",
            titled("D", "<p>d</p><a rel=\"next\" href=\"index.html\">Next</a>"));
  writeFile(dir / "work/.keep", "");
}

const std::vector<std::string> kPlaced = {"index.html", "b.html", "c.html", "d.html"};

TEST(BookOrderTest, APageNoNextLinkReachesStandsWhereTheContentsPlacesIt) {
  ScopedTempDir dir;
  writeManual(dir);
  for (const std::string mode : {"--book", "--single-file"}) {
    SCOPED_TRACE(mode);
    writeFile(dir / (mode + "/.keep"), "");
    const ToolRun run = runTool(dir / mode, {mode, dir / "site/index.html"});
    ASSERT_EQ(0, run.exitStatus) << run.err;
    const std::string book = readFile(dir / (mode + "/out/out.html"));
    EXPECT_EQ(kPlaced, between(book, "<section class=\"pagequilt-page\" id=\"", '"'));
    const std::string contents = book.substr(0, book.find("</nav>"));
    EXPECT_EQ(kPlaced, between(contents, "<li><a href=\"#", '"'));
  }
  const ToolRun list = runTool(dir / "work", {"--list", dir / "site/index.html"});
  ASSERT_EQ(0, list.exitStatus) << list.err;
  EXPECT_EQ((std::vector<std::string>{"Book", "B", "C", "D"}), between(list.out, "\t", '\n'));
}

// The content documents keep the names of the pages' numbers as read (C,
// read last, is ch0004.xhtml); the spine, the navigation document and the
// NCX, numbered in reading order, follow the book's order.
TEST(BookOrderTest, TheEbooksSpineAndContentsFollowTheBooksOrder) {
  ScopedTempDir dir;
  writeManual(dir);
  const ToolRun run = runTool(dir / "work", {"--epub", dir / "site/index.html"});
  ASSERT_EQ(0, run.exitStatus) << run.err;
  const std::string book = dir / "work/out/out.epub";
  if (epubcheckInstalled()) {
    EXPECT_EQ("", epubcheckFaults(book));
  }
  const std::vector<std::string> placed = {"ch0001", "ch0002", "ch0004", "ch0003"};
  const std::string package = outputOf("unzip -p '" + book + "' OEBPS/content.opf");
  EXPECT_EQ(placed, between(package, "<itemref idref=\"", '"'));
  const std::string navigation = outputOf("unzip -p '" + book + "' OEBPS/nav.xhtml");
  EXPECT_EQ(placed, between(navigation, "<li><a href=\"", '"', ".xhtml"));
  EXPECT_EQ((std::vector<std::string>{"Book", "B", "C", "D"}),
            between(navigation, ".xhtml\">", '<'));
  const std::string ncx = outputOf("unzip -p '" + book + "' OEBPS/toc.ncx");
  EXPECT_EQ(placed, between(ncx, "<content src=\"", '"', ".xhtml"));
  EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "4"}), between(ncx, "playOrder=\"", '"'));
  std::vector<std::string> stored =
      between(outputOf("unzip -Z1 '" + book + "'"), "OEBPS/ch", '\n', ".xhtml");
  for (std::string& name : stored) name.insert(0, "ch");
  EXPECT_EQ(placed, stored) << "the content documents stand in the container in reading order";
}

}  // namespace
}  // namespace pagequilt::test
