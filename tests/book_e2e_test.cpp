// Book mode run as a user runs it, on small chains made for each behaviour:
// how the chain goes on or ends, what is said, and pages no reader would call
// HTML. The manuals of real generators are merged in book_manuals_e2e_test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/http_server.h"
#include "support/messages.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace pagequilt::test {
namespace {

// Runs the tool on small sites written into a temporary directory, then checks the exit status,
// the messages and the files left under out. The inputs must be on disk before runTool, and the
// results are read back afterwards as plain text, so the expected strings depend on exact
// attribute order and line breaks. Where a test has a site and a work directory, the run takes
// place in work, which keeps its output apart from the pages it reads. Tests share no state beyond
// the helpers here, since each run gets a directory of its own.
std::string page(const std::string& body, const std::string& head = "") {
  // The body is the first argument but lands after the head, so a lone argument always fills the
  // body. The title is the same for every page; a test that needs distinct titles builds its pages
  // itself.
  return "<!DOCTYPE html><html><head><title>T</title>" + head + "</head><body>" + body +
         "</body></html>";
}

// Counts merged pages by the text that opens their section. The match stops at the quote closing
// the class, so whatever attributes follow it do not matter, and a document without sections gives
// 0.
int sections(const std::string& document) {
  int count = 0;
  // Searching again from at + 1 steps off the match just counted; from at itself the loop would
  // find the same one forever.
  for (std::size_t at = document.find("<section class=\"pagequilt-page\""); at != std::string::npos;
       at = document.find("<section class=\"pagequilt-page\"", at + 1)) {
    ++count;
  }
  return count;
}

// One site and what a run over it must give. Status and section count are separate expectations: a
// missing second page gives status 1 and still a book of one section.
struct ChainCase {
  const char* what;
  // Paths are relative to the site directory, and index.html has to be among them because the run
  // starts there.
  std::vector<std::pair<std::string, std::string>> files;  // path, content
  int status;
  int sections;
  const char* said;  // on stdout or stderr
};

TEST(BookRunTest, ChainsEndAsTheyShould) {
  // 50 * 1024 * 1024 is 52,428,800 characters in a single paragraph.
  const std::string big(50 * 1024 * 1024, 'x');
  std::string deep;
  // 100,000 opening tags that are never closed, so each one nests inside the one before, far past
  // the 2000 levels named in the expected message.
  for (int i = 0; i < 100000; ++i) deep += "<div>";
  // In the first row, index.html leads to guide/a.html, whose "../ref/b.html#top" is ref/b.html
  // only when resolved against guide/; resolved against the start page it would leave the site.
  // The directory row writes sub/other.html just so that sub exists without an index.html. The
  // binary row passes the length 11 because its first byte is a NUL, at which a plain C string
  // would end.
  const ChainCase cases[] = {
      {"pages in subdirectories, links resolved against each page",
       {{"index.html", page("<a rel=next href=\"guide/a.html\">A</a>")},
        {"guide/a.html", page("<a accesskey=n href=\"../ref/b.html#top\">B</a>")},
        {"ref/b.html", page("<h1>B</h1>")}},
       0,
       3,
       ">> Merged 3 files."},
      {"a next link to itself is skipped",
       {{"index.html", page("<a rel=next href=\"#x\">1</a><a href=\"index.html\">Next</a>")}},
       0,
       1,
       ">> Merged 1 files."},
      {"a link back ends the chain",
       {{"index.html", page("<link rel=next href=b.html>", "")},
        {"b.html", page("<a href=\"./index.html\" rel=next>Next</a>")}},
       0,
       2,
       ">> The next link \"./index.html\" leads back to a page merged before"},
      {"another host is not followed",
       {{"index.html", page("<a rel=next href=\"http://127.0.0.1:9/x.html\">x</a>")}},
       0,
       1,
       ">> The next page \"http://127.0.0.1:9/x.html\" is on another host"},
      {"a missing page is an error, and the book goes on without it",
       {{"index.html", page("<a rel=next href=\"gone.html\">x</a>")}},
       1,
       1,
       "gone.html\" (No such file or directory); the book goes on without it."},
      {"a missing page the contents lists: the book goes on with the next one",
       {{"index.html", page("<ul class=toc><li><a href=gone.html>G</a><li><a href=b.html>B</a></ul>"
                            "<a rel=next href=\"gone.html\">x</a>")},
        {"b.html", page("<h1>B</h1>")}},
       1,
       2,
       "gone.html\" (No such file or directory); the book goes on without it."},
      {"a next page that is a directory stands for its index.html",
       {{"index.html", page("<a rel=next href=\"sub\">x</a>")}, {"sub/other.html", ""}},
       1,
       1,
       "sub/index.html\" (No such file or directory)"},
      {"a page nested too deeply",
       {{"index.html", page("<a rel=next href=\"deep.html\">next</a>")}, {"deep.html", deep}},
       1,
       1,
       "nest more than 2000 levels deep"},
      {"text that is not HTML",
       {{"index.html", "just text, < and & and no tags at all"}},
       0,
       1,
       ">> Merged 1 files."},
      {"binary bytes",
       {{"index.html", std::string("\0\x01\xff<\xfe\0</a>\x80", 11)}},
       0,
       1,
       ">> Merged 1 files."},
      {"a page of 50 MB", {{"index.html", page("<p>" + big + "</p>")}}, 0, 1, ">> Merged 1 files."},
  };
  // Every row gets a fresh directory, so no page or output of one row can be picked up by the
  // next.
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    for (const auto& [path, content] : c.files) writeFile(dir / ("site/" + path), content);
    // The placeholder is there for its directory: nothing else creates work, and the tool is run
    // in it.
    writeFile(dir / "work/.keep", "");
    const ToolRun run = runTool(dir / "work", {"--book", dir / "site/index.html"});
    EXPECT_EQ(c.status, run.exitStatus) << run.out << run.err;
    // The streams are joined because some rows expect a notice and others an error; a row does not
    // say which stream carries its text.
    EXPECT_TRUE(contains(run.out + run.err, c.said)) << run.out << run.err;
    const std::string document = readFile(dir / "work/out/out.html");
    EXPECT_EQ(c.sections, sections(document));
    // The frame of the book is checked for failing rows too: an error on a later page must still
    // leave a document that is opened and closed properly.
    EXPECT_TRUE(document.starts_with("<!DOCTYPE html>"));
    EXPECT_TRUE(document.ends_with("</body>\n</html>\n"));
    EXPECT_FALSE(exists(dir / "work/tmp"));
  }
}

// Unlike a page missing later in the chain, which leaves the pages before it, a missing first page
// leaves nothing to merge: out.html is still read, and holds no section.
TEST(BookRunTest, AStartPageThatCannotBeReadGivesAnEmptyBookAndStatusOne) {
  ScopedTempDir dir;
  const ToolRun run = runTool(dir.path(), {"-b", dir / "nothing.html"});
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_TRUE(contains(run.err, "nothing.html\" (No such file or directory)")) << run.err;
  EXPECT_EQ(0, sections(readFile(dir / "out/out.html")));
}

// Many sites name several pages index.html; each download keeps a name of its own.
TEST(BookRunTest, RemotePagesOfTheSameNameAreNotMixedUp) {
  // The chain runs index.html, a/index.html, b/index.html; the "../b/" of the second page is
  // relative to a/. Three downloads thus share one file name but differ in content.
  ScopedTempDir dir;
  writeFile(dir / "site/index.html", page("<p>first</p><a rel=next href=\"a/index.html\">x</a>"));
  writeFile(dir / "site/a/index.html",
            page("<p>second</p><a rel=next href=\"../b/index.html\">x</a>"));
  writeFile(dir / "site/b/index.html", page("<p>third</p>"));
  HttpServer server(dir / "site");
  writeFile(dir / "work/.keep", "");
  const ToolRun run = runTool(dir / "work", {"--book", server.url("index.html")});
  ASSERT_EQ(0, run.exitStatus) << run.out << run.err;
  const std::string document = readFile(dir / "work/out/out.html");
  EXPECT_EQ(3, sections(document));
  // Comparing positions proves the order of the pages as well as their presence: a mixed-up
  // download would repeat one text and lose another.
  EXPECT_LT(document.find("first"), document.find("second"));
  EXPECT_LT(document.find("second"), document.find("third"));
  // The anchor keeps the directory, which is what tells pages of the same file name apart, and
  // data-source holds the full address the page came from.
  EXPECT_TRUE(
      contains(document, "id=\"a/index.html\" data-source=\"" + server.url("a/index.html")));
  EXPECT_TRUE(contains(document, "id=\"b/index.html\""));
}

// The server's site has no missing.html, so the first page arrives and the second fails. The page
// already merged must survive, with status 1 reporting the loss.
TEST(BookRunTest, ADownloadThatFailsEndsTheBookWithItsStatus) {
  ScopedTempDir dir;
  writeFile(dir / "site/index.html", page("<p>first</p><a rel=next href=\"missing.html\">x</a>"));
  HttpServer server(dir / "site");
  writeFile(dir / "work/.keep", "");
  const ToolRun run = runTool(dir / "work", {"--book", server.url("index.html")});
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_TRUE(contains(run.err, "Could not download \"" + server.url("missing.html") + "\""))
      << run.err;
  EXPECT_EQ(1, sections(readFile(dir / "work/out/out.html")));
}

TEST(DefaultModeNoteTest, SaysOnceThatBookModeWouldGoOn) {
  ScopedTempDir dir;
  writeFile(dir / "a.html",
            "<html><head><link rel=\"next\" href=\"b.html\"></head><body><hr>one<hr>"
            "<a accesskey=\"n\" href=\"c.html\">&gt;</a></body></html>");
  const ToolRun run = runTool(dir.path(), {dir / "a.html"});
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ(
      ">> Note: this page names a following page (\"b.html\") that the \"next\" link rule "
      "does not see; --book follows it.\n",
      run.err);
}

// DocBook, texinfo and gtk-doc name each page's chapter as the page "up":
// the table of contents nests the sections under their chapters.
TEST(BookTableOfContentsTest, PagesNestUnderThePageTheyNameAsUp) {
  ScopedTempDir dir;
  // Entries of the table of contents show page titles, so each page needs its own here.
  auto titled = [](const std::string& title, const std::string& body) {
    return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
  };
  writeFile(dir / "site/index.html", titled("Book", "<a rel=next href=ch1.html>x</a>"));
  // The four pages after the first name their parent in different ways: a link with rel=up, the
  // access key u, the link text "Up", and an anchor with rel=up.
  writeFile(dir / "site/ch1.html",
            titled("Ch1", "<link rel=up href=index.html><a rel=next href=s1.html>x</a>"));
  writeFile(dir / "site/s1.html",
            titled("S1", "<a accesskey=u href=ch1.html>^</a><a rel=next href=s1b.html>x</a>"));
  writeFile(dir / "site/s1b.html",
            titled("S1b", "<a href=ch1.html>Up</a><a rel=next href=ch2.html>x</a>"));
  writeFile(dir / "site/ch2.html", titled("Ch2", "<a rel=up href=index.html>x</a>"));
  writeFile(dir / "work/.keep", "");
  const ToolRun run = runTool(dir / "work", {"--book", dir / "site/index.html"});
  ASSERT_EQ(0, run.exitStatus) << run.err;
  // Ch1 and Ch2 name index.html as up yet stand beside it, not beneath it; only S1 and S1b, whose
  // parent is Ch1, form an inner list.
  EXPECT_TRUE(contains(readFile(dir / "work/out/out.html"),
                       "<nav class=\"pagequilt-toc\">\n<ul>\n"
                       "<li><a href=\"#index.html\">Book</a></li>\n"
                       "<li><a href=\"#ch1.html\">Ch1</a>\n<ul>\n"
                       "<li><a href=\"#s1.html\">S1</a></li>\n"
                       "<li><a href=\"#s1b.html\">S1b</a></li>\n</ul>\n</li>\n"
                       "<li><a href=\"#ch2.html\">Ch2</a></li>\n</ul>\n</nav>\n"))
      << readFile(dir / "work/out/out.html");
}

}  // namespace
}  // namespace pagequilt::test

namespace pagequilt::test {
namespace {

// Pictures and stylesheets gathered with -p: each source once, under a name
// of its own, and the ones that cannot be had reported once and left pointing
// where they pointed.
TEST(BookResourcesTest, PicturesAreGatheredOnceEachUnderNamesOfTheirOwn) {
  ScopedTempDir dir;
  writeFile(dir / "site/index.html",
            page("<img src=\"a/pic.png\"><img src=\"b/pic.png\"><img src=\"a/pic.png\">"
                 "<img src=\"dir\"><img src=\"fifo.png\"><img src=\"gone.png\">"
                 "<img srcset=\"a/pic.png 1x, b/pic.png 2x\">",
                 "<link rel=\"stylesheet\" href=\"self.css\">"));
  writeFile(dir / "site/a/pic.png", "A");
  writeFile(dir / "site/b/pic.png", "B");
  writeFile(dir / "site/dir/x", "");
  // Opening a FIFO for reading blocks until a writer appears, and none ever does, so a tool that
  // opened it like a regular file would hang here. The call comes after the writes because site
  // must exist.
  ASSERT_EQ(0, mkfifo((dir / "site/fifo.png").c_str(), 0600));
  // A stylesheet that imports itself would be followed without end if sources already gathered
  // were not recognised. Its background is the same a/pic.png the page shows, so it must share
  // that copy.
  writeFile(dir / "site/self.css", "@import \"self.css\"; body{background:url(a/pic.png)}");
  writeFile(dir / "work/.keep", "");
  const ToolRun run = runTool(dir / "work", {"--book", "-p", dir / "site/index.html"});
  // Three pictures cannot be had, yet the status stays 0: unlike a missing page, a missing picture
  // does not fail the run.
  EXPECT_EQ(0, run.exitStatus) << run.out << run.err;
  EXPECT_EQ("A", readFile(dir / "work/out/pictures/pic.png"));
  // Both sources are called pic.png; the first one met keeps the name and the second gets the
  // suffix -2.
  EXPECT_EQ("B", readFile(dir / "work/out/pictures/pic-2.png"));
  // The stylesheet itself lies in pictures, so its reference is plain "pic.png", while the page
  // one level up needs "pictures/pic.png".
  EXPECT_EQ("@import \"self.css\"; body{background:url(\"pic.png\")}",
            readFile(dir / "work/out/pictures/self.css"));
  const std::string document = readFile(dir / "work/out/out.html");
  EXPECT_TRUE(contains(document,
                       "<img src=\"pictures/pic.png\"><img src=\"pictures/pic-2.png\">"
                       "<img src=\"pictures/pic.png\">"))
      << document;
  EXPECT_TRUE(contains(document, "srcset=\"pictures/pic.png 1x, pictures/pic-2.png 2x\""));
  EXPECT_TRUE(contains(document, "<link rel=\"stylesheet\" href=\"pictures/self.css\">"));
  for (const char* missing : {"dir", "fifo.png", "gone.png"}) {
    SCOPED_TRACE(missing);
    const std::string message = "ERROR: Seems like the picture \"" + dir.path() + "/site/" +
                                missing + "\" was not found. Skipping this one.\n";
    EXPECT_TRUE(contains(run.err, message)) << run.err;
    // The first and the last occurrence are at the same position only if the message appears once.
    EXPECT_EQ(run.err.find(message), run.err.rfind(message)) << "reported once";
    EXPECT_TRUE(contains(document, "/site/" + std::string(missing) + "\""))
        << "points where it did";
  }
}

TEST(BookResourcesTest, OddLinkTargetsKeepTheBookWhole) {
  ScopedTempDir dir;
  // A link target of 102,400 characters, to show that length alone does not break the page.
  const std::string longTarget(100 * 1024, 'x');
  writeFile(dir / "site/index.html",
            page("<a href=\"\">e</a><a href=\"#\">h</a><a href=\"?x\">q</a>"
                 "<a href=\"javascript:void(0)\">j</a><a href=\"data:text/html,<b>\">d</a>"
                 "<a href=\"//127.0.0.1:9/p\">s</a><a href=\"../../../../../../x.html\">u</a>"
                 "<a href=\"%7Eme/%E2%82%AC.html\">p</a><a href=\"\xC3\xA9t\xC3\xA9.html\">n</a>"
                 "<a href=\"" +
                 longTarget + "\">l</a><p id=\"index.html\">clash</p>"));
  writeFile(dir / "work/.keep", "");
  const ToolRun run = runTool(dir / "work", {"--book", dir / "site/index.html"});
  EXPECT_EQ(0, run.exitStatus) << run.err;
  const std::string document = readFile(dir / "work/out/out.html");
  EXPECT_EQ(1, sections(document));
  // An empty target and a bare "#" both mean the page itself, so they become links to the anchor
  // of its section.
  EXPECT_TRUE(contains(document, "<a href=\"#index.html\">e</a><a href=\"#index.html\">h</a>"));
  EXPECT_TRUE(contains(document, "<a>j</a>")) << "the book runs no script";
  EXPECT_TRUE(contains(document, "href=\"data:text/html,<b>\""));
  // A target starting with "//" takes the scheme of its page, which is file here because the page
  // was read from disk.
  EXPECT_TRUE(contains(document, "href=\"file://127.0.0.1:9/p\""));
  // The section already uses index.html as its anchor, so the paragraph with that id is the one
  // renamed.
  EXPECT_TRUE(contains(document, "<p id=\"index.html-2\" data-pagequilt-id=\"index.html\">"))
      << "an id that repeats an anchor";
  EXPECT_TRUE(document.ends_with("</body>\n</html>\n"));
}

}  // namespace
}  // namespace pagequilt::test

namespace pagequilt::test {
namespace {

// All three pages use the id "top", and c.html uses it twice. The links cover a page's own
// fragment, the next page's, and one back to the first page.
TEST(BookLinksEndToEndTest, IdsThatCollideInEveryPageAreRenamedAndLinksFollow) {
  ScopedTempDir dir;
  writeFile(dir / "site/index.html",
            page("<h1 id=\"top\">A</h1><a href=\"#top\">here</a><a href=\"b.html#top\">b</a>"
                 "<a rel=\"next\" href=\"b.html\">x</a>"));
  writeFile(dir / "site/b.html",
            page("<h1 id=\"top\">B</h1><a href=\"#top\">here</a><a href=\"c.html#top\">c</a>"
                 "<a rel=\"next\" href=\"c.html\">x</a>"));
  writeFile(dir / "site/c.html",
            page("<h1 id=\"top\">C</h1><a name=\"top\" id=\"top\"></a><a href=\"#top\">here</a>"
                 "<a href=\"index.html#top\">a</a>"));
  writeFile(dir / "work/.keep", "");
  const ToolRun run = runTool(dir / "work", {"--book", dir / "site/index.html"});
  ASSERT_EQ(0, run.exitStatus) << run.err;
  const std::string document = readFile(dir / "work/out/out.html");
  // The first page to use an id keeps it. Its link to b.html#top must follow the renaming in a
  // page merged later, and so becomes #top-2.
  EXPECT_TRUE(contains(document,
                       "<h1 id=\"top\">A</h1><a href=\"#top\">here</a>"
                       "<a href=\"#top-2\">b</a>"))
      << document;
  // A renamed id keeps the page's name for the stylesheets that select it.
  EXPECT_TRUE(
      contains(document,
               "<h1 id=\"top-2\" data-pagequilt-id=\"top\">B</h1><a href=\"#top-2\">here</a>"
               "<a href=\"#top-3\">c</a>"));
  // The heading takes top-3 and the anchor top-4, with name and id changed together. "#top" within
  // this page leads to top-3, since a fragment means the first element with that id.
  EXPECT_TRUE(contains(document,
                       "<h1 id=\"top-3\" data-pagequilt-id=\"top\">C</h1><a name=\"top-4\" "
                       "id=\"top-4\" data-pagequilt-id=\"top\"></a>"
                       "<a href=\"#top-3\">here</a><a href=\"#top\">a</a>"));
}

}  // namespace
}  // namespace pagequilt::test

namespace pagequilt::test {
namespace {

// The bytes that open the book's own markers mean nothing in a stylesheet;
// a page that holds them anyway must not break the book.
TEST(BookResourcesTest, ControlBytesInStylesheetsAndTitlesLeaveTheBookWhole) {
  // The option is passed in addition to --book, so the first round is plain book mode with the
  // flag given twice.
  for (const char* option : {"--book", "-p", "--single-file"}) {
    SCOPED_TRACE(option);
    ScopedTempDir dir;
    // A hex escape takes in every hex digit that follows, so "\x02" and "7;" are separate
    // literals; joined, they would be read as one escape. Letters such as L and R are not hex
    // digits and need no split.
    writeFile(dir / "site/index.html",
              "<html><head><title>T\x01L9;x\x01</title><style>a{b:url(x\x01R99;.png)}\x02"
              "7;"
              "</style><link rel=stylesheet href=s.css></head><body><p>text\x01L0;\x01</p>");
    writeFile(dir / "site/s.css",
              "\x01S5;@import 's.css';\x02"
              "3;b{c:url(\x02"
              "1;)}");
    writeFile(dir / "work/.keep", "");
    const ToolRun run = runTool(dir / "work", {"--book", option, dir / "site/index.html"});
    EXPECT_EQ(0, run.exitStatus) << run.err;
    const std::string document = readFile(dir / "work/out/out.html");
    // Control bytes in text and title must come out unchanged, neither dropped nor taken for
    // markers and replaced. The page never closes its body, so the closing tags checked below are
    // the book's own.
    EXPECT_TRUE(contains(document, "<p>text\x01L0;\x01</p>")) << document;
    EXPECT_TRUE(contains(document, "<title>T\x01L9;x\x01</title>"));
    EXPECT_TRUE(document.ends_with("</body>\n</html>\n"));
  }
}

}  // namespace
}  // namespace pagequilt::test
