// Book mode on pages and servers written to abuse it: what a remote page may
// reach, what the book may hold, and how far a page can push the tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/epubcheck.h"
#include "support/latency_server.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace pagequilt::test {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A page from the web names a local file every way a page can name a
// resource, and links to one, directly and through a local <base>; no run
// copies, embeds or points at it, each resource is reported once, and the
// run goes on.
TEST(BookSafetyTest, ARemotePageNeverReachesLocalFiles) {
  ScopedTempDir dir;
  const std::string secret = dir / "secret.css";
  writeFile(secret, "SECRET-BYTES{}");
  const std::string uri = "file://" + secret;
  LatencyServer server;
  server.addFile("/style.css", "@import \"" + uri + "\"; a{background:url(" + uri + ")}",
                 "text/css");
  server.addFile("/p1.html",
                 "<html><head><link rel=stylesheet href=\"" + uri +
                     "\"><link rel=stylesheet href=style.css>"
                     "<style>b{background:url('" +
                     uri +
                     "')}</style></head><body><h1>One</h1>"
                     "<img src=\"" +
                     uri + "\"><img srcset=\"" + uri +
                     " 2x, pic.png 1x\" src=pic.png>"
                     "<iframe src=\"FILE:" +
                     secret + "\"></iframe><object data=\"file:" + secret +
                     "\"></object><video poster=\"file://localhost" + secret +
                     "\"></video><a href=\"file://localhost" + secret +
                     "\">a link</a><p style=\"background:url(" + uri +
                     ")\">styled</p><svg><rect width=1 height=1 fill=\"url(" + uri +
                     "#g)\"/></svg><a href=\"elsewhere.html?q=<b> c\">web</a>"
                     "<a rel=next href=p2.html>Next</a></body></html>",
                 "text/html");
  server.addFile(
      "/p2.html",
      "<html><head><base href=\"file://" + dir.path() +
          "/\"></head><body><h1>Two</h1>"
          "<img src=\"secret.css\"><a href=\"secret.css\">a based link</a></body></html>",
      "text/html");
  // Where the page's own address leads its relative references.
  server.addFile("/secret.css", "WEB-BYTES{}", "text/css");
  server.addFile("/pic.png", "PNG-BYTES", "image/png");
  for (const std::vector<std::string>& options : {std::vector<std::string>{"--book"},
                                                  {"--book", "-p"},
                                                  {"--single-file"},
                                                  {"--single-file", "-a"},
                                                  {"--epub"}}) {
    SCOPED_TRACE(options.back());
    ScopedTempDir work;
    std::vector<std::string> arguments = options;
    arguments.push_back(server.url("p1.html"));
    const ToolRun run = runTool(work.path(), arguments);
    EXPECT_EQ(0, run.exitStatus) << run.out << run.err;
    const std::string book = allBytesBelow(work / "out");
    EXPECT_FALSE(contains(book, "SECRET-BYTES"));
    EXPECT_FALSE(contains(book, "U0VDUkVULUJZVEVT")) << "embedded as base64";
    EXPECT_FALSE(contains(book, secret)) << "pointed at";
    EXPECT_FALSE(
        contains(book, "/" + std::filesystem::path(dir.path()).filename().string() + "/secret.css"))
        << "pointed at by a relative path";
    EXPECT_TRUE(contains(book, "Two"));
    if (options.front() == "--epub" && epubcheckInstalled()) {
      EXPECT_EQ("", epubcheckFaults(work / "out/out.epub")) << "what is left out leads nowhere";
    }
    // The e-book leaves the frame and the object out unread (EPUB takes
    // neither), so only the references it reads are reported.
    std::vector<std::string> refusals = {uri};
    if (options.front() != "--epub") refusals.push_back("file:" + secret);
    for (const std::string& refused : refusals) {
      const std::string message = "ERROR: \"" + refused +
                                  "\" is not a web address; a remote page may not refer to local "
                                  "files. Skipping this one.\n";
      const std::size_t first = run.err.find(message);
      EXPECT_NE(std::string::npos, first) << run.err;
      EXPECT_EQ(std::string::npos, run.err.find(message, first + 1)) << "reported once";
    }
  }
}

// A remote page's CSS in its body, and the URLs the book keeps as written (a
// <link> there, SVG pictures, a form's action), would resolve against the
// book's own directory, the reader's disk: they lead to the web instead,
// those to local files go, and its own ids and data: URLs stay.
TEST(BookSafetyTest, ARemotePagesCssInItsBodyLeadsToTheWeb) {
  LatencyServer server;
  server.addFile("/m/p1.html",
                 "<html><head><title>One</title></head><body><h1>One</h1>"
                 "<link rel=stylesheet href=../up/body.css>"
                 "<style>p.a{background:url(../up/body.png)}</style>"
                 "<p class=a style=\"background:url('../up/attribute.png')\">one</p>"
                 "<p style=\"background:url(file:///etc/hostname); color: red\">two</p>"
                 "<p style=\"background:url(data:image/png;base64,AAAA)\">three</p>"
                 "<svg><rect fill=\"url(../up/paint.svg#g)\" style=\"filter:url(#f)\"/>"
                 "<image href=../up/image.png /><use xlink:href=../up/use.svg#u /></svg>"
                 "<table background=../up/table.png><tr><td>t</td></tr></table>"
                 "<form action=../up/form></form><math><mglyph src=../up/glyph.png /></math>"
                 "</body></html>",
                 "text/html");
  const std::string web = server.url("up/");
  for (const char* option : {"--book", "--single-file"}) {
    SCOPED_TRACE(option);
    ScopedTempDir work;
    const ToolRun run = runTool(work.path(), {option, server.url("m/p1.html")});
    EXPECT_EQ(0, run.exitStatus) << run.err;
    const std::string book = readFile(work / "out/out.html");
    for (const std::string& expected : std::vector<std::string>{
             "<link rel=stylesheet href=\"" + web + "body.css\">",
             "p.a{background:url(\"" + web + "body.png\")}",
             "style=\"background:url('" + web + "attribute.png')\"",
             "style=\"background:url(&quot;&quot;); color: red\"",
             "style=\"background:url(data:image/png;base64,AAAA)\"",
             "fill=\"url(&quot;" + web + "paint.svg#g&quot;)\" style=\"filter:url(#f)\"",
             "<image href=\"" + web + "image.png\"", "<use xlink:href=\"" + web + "use.svg#u\"",
             "<table background=\"" + web + "table.png\">", "<form action=\"" + web + "form\">",
             "<mglyph src=\"" + web + "glyph.png\""}) {
      EXPECT_TRUE(contains(book, expected)) << expected << "\n" << book;
    }
    EXPECT_FALSE(contains(book, "../up/"));
    EXPECT_FALSE(contains(book, "file:"));
    EXPECT_TRUE(contains(run.err, "ERROR: \"file:///etc/hostname\" is not a web address"));
  }
}

// A local page may still show local pictures.
TEST(BookSafetyTest, ALocalPageKeepsItsLocalPictures) {
  ScopedTempDir dir;
  writeFile(dir / "site/pic.png", "PNG-BYTES");
  writeFile(dir / "site/index.html",
            "<h1>One</h1><img src=\"file://" + dir.path() + "/site/pic.png\">");
  writeFile(dir / "work/.keep", "");
  const ToolRun run = runTool(dir / "work", {"--book", "-p", dir / "site/index.html"});
  EXPECT_EQ(0, run.exitStatus) << run.err;
  EXPECT_EQ("PNG-BYTES", readFile(dir / "work/out/pictures/pic.png"));
}

// Each page is read in its own encoding, as a browser reads it, and the book
// is UTF-8 throughout: a UTF-16 page keeps its next link, a Latin-1 page
// (declared by its <meta> or by the server) its accents.
TEST(BookSafetyTest, PagesInOtherEncodingsArriveInUtf8) {
  std::string utf16 = "\xFF\xFE";  // little-endian, with its byte order mark
  for (char c : std::string("<title>One</title><p>first</p><a rel=next href=p2.html>n</a>")) {
    utf16 += c;
    utf16 += '\0';
  }
  LatencyServer server;
  server.addFile("/p1.html", utf16, "text/html");
  server.addFile("/p2.html",
                 "<meta charset=iso-8859-1><p>caf\xE9</p><a rel=next href=p3.html>n</a>",
                 "text/html");
  server.addFile("/p3.html", "<p>na\xEFve</p>", "text/html; charset=windows-1252");
  ScopedTempDir work;
  const ToolRun run = runTool(work.path(), {"--book", server.url("p1.html")});
  EXPECT_EQ(0, run.exitStatus) << run.out << run.err;
  const std::string book = readFile(work / "out/out.html");
  EXPECT_TRUE(contains(book, "<meta charset=\"UTF-8\">"));
  EXPECT_TRUE(contains(book, "<title>One</title>"));
  EXPECT_TRUE(contains(book, "<p>first</p>"));
  EXPECT_TRUE(contains(book, "<p>caf\xC3\xA9</p>")) << book;
  EXPECT_TRUE(contains(book, "<p>na\xC3\xAFve</p>")) << book;
  EXPECT_FALSE(contains(book, std::string(1, '\0')));
}

// Pages that push the book's structure: a table of contents each page of
// which names the one before as its parent stays six levels deep.
TEST(BookSafetyTest, ADeepTableOfContentsStaysReadable) {
  ScopedTempDir dir;
  for (int i = 1; i <= 12; ++i) {
    const std::string up = i > 1 ? "<a rel=up href=p" + std::to_string(i - 1) + ".html>u</a>" : "";
    writeFile(dir / ("site/p" + std::to_string(i) + ".html"),
              "<title>P" + std::to_string(i) + "</title>" + up + "<a rel=next href=p" +
                  std::to_string(i + 1) + ".html>n</a>");
  }
  writeFile(dir / "site/p13.html", "<title>P13</title>");
  writeFile(dir / "work/.keep", "");
  const ToolRun run = runTool(dir / "work", {"--book", dir / "site/p1.html"});
  EXPECT_EQ(0, run.exitStatus) << run.err;
  const std::string book = readFile(dir / "work/out/out.html");
  std::size_t deepest = 0;
  std::size_t open = 0;
  for (std::size_t at = book.find("<nav"); at < book.find("</nav>"); ++at) {
    if (book.compare(at, 3, "<ul") == 0) deepest = std::max(deepest, ++open);
    if (book.compare(at, 5, "</ul>") == 0) --open;
  }
  EXPECT_EQ(7u, deepest) << "the top list and six below it";
}

// Stylesheets that import each other, in a chain or a cycle, are embedded
// each once, before the stylesheet that imports them: the book grows with
// the stylesheets' bytes, not with the depth of their imports.
TEST(BookSafetyTest, ImportedStylesheetsAreEmbeddedOnceEach) {
  ScopedTempDir dir;
  const int sheets = 80;
  const std::string padding(2000, ' ');
  for (int i = 0; i < sheets; ++i) {
    const int next = i + 1 < sheets ? i + 1 : 0;  // the last imports the first: a cycle
    writeFile(dir / ("site/s" + std::to_string(i) + ".css"), "@import \"s" + std::to_string(next) +
                                                                 ".css\";" + padding + ".rule" +
                                                                 std::to_string(i) + "{color:red}");
  }
  writeFile(dir / "site/index.html",
            "<html><head><link rel=stylesheet href=s0.css></head><body><p>text</body></html>");
  writeFile(dir / "work/.keep", "");
  const ToolRun run = runTool(dir / "work", {"--single-file", dir / "site/index.html"});
  EXPECT_EQ(0, run.exitStatus) << run.err;
  const std::string book = readFile(dir / "work/out/out.html");
  EXPECT_LT(book.size(), 2u * sheets * (padding.size() + 50)) << "linear in the stylesheets";
  std::size_t previous = 0;
  for (int i = sheets - 1; i >= 0; --i) {
    const std::string rule = ".rule" + std::to_string(i) + "{";
    const std::size_t at = book.find(rule);
    ASSERT_NE(std::string::npos, at) << rule;
    EXPECT_EQ(std::string::npos, book.find(rule, at + 1)) << rule << " once";
    EXPECT_LE(previous, at) << "the imported before the importing";
    previous = at;
  }
}

// Flattened, an import that names media keeps applying to those media only;
// one whose media list a browser would reject brings nothing.
TEST(BookSafetyTest, FlattenedImportsKeepTheirMedia) {
  ScopedTempDir dir;
  writeFile(dir / "site/main.css",
            "@import \"print.css\" print;\n@import url(wide.css) screen and (min-width: 40em);\n"
            "@import 'odd.css' x{} ;\n@import \"every.css\" all;\n.main{color:red}");
  writeFile(dir / "site/print.css", ".print{color:black}");
  writeFile(dir / "site/wide.css", ".wide{color:blue}");
  writeFile(dir / "site/odd.css", ".odd{color:green}");
  writeFile(dir / "site/every.css", ".every{color:gray}");
  writeFile(dir / "site/index.html",
            "<html><head><link rel=stylesheet href=main.css></head><body><p>text</body></html>");
  writeFile(dir / "work/.keep", "");
  const ToolRun run = runTool(dir / "work", {"--single-file", dir / "site/index.html"});
  EXPECT_EQ(0, run.exitStatus) << run.err;
  const std::string book = readFile(dir / "work/out/out.html");
  EXPECT_TRUE(contains(book, "@media print {\n.print{color:black}\n}")) << book;
  EXPECT_TRUE(contains(book, "@media screen and (min-width: 40em) {\n.wide{color:blue}\n}"));
  EXPECT_FALSE(contains(book, ".odd{"));
  EXPECT_TRUE(contains(book, "\n}\n.every{color:gray}"));
  EXPECT_LT(book.find(".every{"), book.find(".main{"));
}

// A picture shown many times, by <img> on one page or several and by the
// rules of a stylesheet, is embedded once: one custom property of the book's
// head holds its bytes, the rules name it, and one rule shows it in each of
// the <img>. A picture shown once, and a font, stay where they are named.
TEST(BookSafetyTest, APictureShownManyTimesIsEmbeddedOnce) {
  ScopedTempDir dir;
  const std::string picture = "GIF89a" + std::string(100000, 'p');
  writeFile(dir / "site/big.gif", picture);
  writeFile(dir / "site/once.gif", "GIF89a-once");
  writeFile(dir / "site/f.woff", "wOFF-font");
  std::string rules =
      "@font-face{font-family:a;src:url(f.woff)}@font-face{font-family:b;src:url(f.woff)}";
  for (int i = 0; i < 100; ++i) rules += ".r" + std::to_string(i) + "{background:url(big.gif)}";
  writeFile(dir / "site/s.css", rules);
  std::string shows;
  for (int i = 0; i < 150; ++i) shows += "<img src=big.gif alt=\"big\" width=10>";
  writeFile(dir / "site/index.html",
            "<html><head><link rel=stylesheet href=s.css></head><body><p>one<img src=once.gif>" +
                shows + "<p><a rel=next href=two.html>Next</a></body></html>");
  writeFile(dir / "site/two.html", "<html><body><p>two" + shows + "</body></html>");
  writeFile(dir / "work/.keep", "");
  const ToolRun run = runTool(dir / "work", {"--single-file", dir / "site/index.html"});
  EXPECT_EQ(0, run.exitStatus) << run.err;
  const std::string book = readFile(dir / "work/out/out.html");
  EXPECT_LT(book.size(), picture.size() * 4 / 3 + 60000) << "the picture's bytes once";
  EXPECT_TRUE(contains(book, "<img src=\"data:image/gif;base64,R0lGODlhLW9uY2U=\""));
  EXPECT_TRUE(contains(book,
                       "src:url(\"data:font/woff;base64,d09GRi1mb250\")}@font-face{"
                       "font-family:b;src:url(\"data:font/woff;base64,d09GRi1mb250\")}"));
  const std::size_t property = book.find("--pagequilt-picture-");
  ASSERT_NE(std::string::npos, property);
  const std::string name = book.substr(property, book.find_first_of(":)", property) - property);
  EXPECT_TRUE(contains(book, ":root {\n" + name + ": url(\"data:image/gif;base64,R0lGOD"));
  EXPECT_TRUE(contains(book, ".r99{background:var(" + name + ")}"));
  const std::size_t first = book.find("<img src=\"data:image/svg+xml,");
  ASSERT_NE(std::string::npos, first);
  const std::string source = book.substr(first + 10, book.find('"', first + 10) - first - 10);
  std::size_t uses = 0;
  for (std::size_t at = book.find("\"" + source + "\""); at != std::string::npos;
       at = book.find("\"" + source + "\"", at + 1)) {
    ++uses;
  }
  EXPECT_EQ(300u, uses);
  EXPECT_LT(book.find("] { content: var(" + name + ") !important; }"), book.find("</head>"));
}

}  // namespace
}  // namespace pagequilt::test
