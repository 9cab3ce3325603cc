// Small pages that show one fault each, in every output: hostile pages keep
// no script in the HTML book, the single file or the e-book, and reach no
// local file from the web; pages whose markup EPUB's schema refuses become
// e-books that epubcheck finds nothing in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/epubcheck.h"
#include "support/http_server.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace pagequilt::test {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// Set when the build uses AddressSanitizer. Such a build still runs the tool and searches the
// book's text; only the epubcheck pass is left out.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Plain case-sensitive search, so an expected part must match the output's markup to the
// character, quotes and attribute order included.
bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// One way of getting script or a local file into a page. The payload may be a prefix that several
// names share: "PAYLOAD_" stands for both PAYLOAD_A and PAYLOAD_B, so one search catches either
// handler.
struct HostileCase {
  const char* what;
  const char* markup;   // in the body of a remote page
  const char* payload;  // no output may hold it
};

// The payloads are names no output has any other reason to hold.
const HostileCase kHostile[] = {
    {"SVG handlers",
     "<svg onload='PAYLOAD_A()'><rect width=1 height=1 onclick='PAYLOAD_B()'/></svg>", "PAYLOAD_"},
    {"MathML handlers", "<math onclick='MATHPAY()'><mi>x</mi></math>", "MATHPAY"},
    {"script URL in capitals", "<a href='JavaScript:CAPSPAY()'>a</a>", "CAPSPAY"},
    {"script URL after a blank", "<a href=' javascript:BLANKPAY()'>a</a>", "BLANKPAY"},
    {"script URL with an encoded tab", "<a href='java&#9;script:TABPAY()'>a</a>", "TABPAY"},
    {"script URL with an encoded line break", "<a href='java&#x0A;script:NLPAY()'>a</a>", "NLPAY"},
    {"vbscript URL", "<a href='vbscript:VBPAY'>a</a>", "VBPAY"},
    {"a form's action", "<form action='javascript:FORMPAY()'><input value=v></form>", "FORMPAY"},
    {"a button's formaction", "<button formaction='javascript:BUTTONPAY()'>b</button>",
     "BUTTONPAY"},
    {"SVG link",
     "<svg><a xlink:href='javascript:SVGLINKPAY()'><title>t</title><text>t</text></a></svg>",
     "SVGLINKPAY"},
    {"SVG set to a script URL",
     "<svg><a><title>t</title><set attributeName=href to='javascript:SETPAY()'/></a></svg>",
     "SETPAY"},
    {"SVG animate values",
     "<svg><a><title>t</title><animate attributeName=href values='javascript:ANIMPAY()'/></a>"
     "</svg>",
     "ANIMPAY"},
    {"SVG set of a handler",
     "<svg><rect width=1 height=1><set attributeName=onclick to='HANDLERPAY()'/></rect></svg>",
     "HANDLERPAY"},
    {"SVG image of a local file",
     "<svg><image width=1 height=1 href='file:///etc/IMAGEFILE.png'/></svg>", "IMAGEFILE"},
    {"SVG image of a local file by xlink",
     "<svg><image width=1 height=1 xlink:href='file:///etc/XLINKFILE.png'/></svg>", "XLINKFILE"},
    {"SVG use of a local file", "<svg><use href='file:///etc/USEFILE.svg#a'/></svg>", "USEFILE"},
    {"SVG feImage of a local file",
     "<svg><filter><feImage href='file:///etc/FEFILE.png'/></filter></svg>", "FEFILE"},
    {"MathML mglyph of a local file",
     "<math><mi><mglyph src='file:///etc/GLYPHFILE.png'/></mi></math>", "GLYPHFILE"},
    {"a picture file that runs script", "<img src='hostile.svg'>", "SVGFILEPAY"},
};

// Every hostile case on one remote page, in the three outputs.
TEST(EpubPagesTest, HostilePagesKeepNoScriptInAnyOutput) {
  // The served files and the tool's working directory are kept apart, so the bytes searched later
  // are those the tool wrote and not the hostile sources.
  ScopedTempDir site;
  std::string body = "<h1>Hostile</h1>";
  // All cases go into one page, so a single run for each output covers the whole table. Each
  // payload therefore has to be distinct, or a failure could not be traced to its case.
  for (const HostileCase& c : kHostile) body += "<p>" + std::string(c.markup) + "kept</p>";
  writeFile(site / "index.html",
            "<html><head><title>Hostile</title></head><body>" + body + "</body></html>");
  // The target of the last case's img. Its payload sits both in a handler on the root and in a
  // script element, so neither may come through when the picture is copied or embedded.
  writeFile(site / "hostile.svg",
            "<svg xmlns='http://www.w3.org/2000/svg' onload='SVGFILEPAY()'>"
            "<script>SVGFILEPAY()</script><rect width='1' height='1'/></svg>");
  // Serving the page over HTTP makes it a remote one, which is why its file: references must lead
  // nowhere. The server is declared after the directory it serves and so is destroyed before it.
  HttpServer server(site.path());
  // The first option of each list selects the output. It also labels failures and decides below
  // whether epubcheck applies, so it has to stay in front.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--book", "-p"}, {"--single-file"}, {"--epub"}}) {
    SCOPED_TRACE(options.front());
    // A fresh directory for each output, so that nothing an earlier run left can satisfy or spoil
    // the searches of a later one.
    ScopedTempDir work;
    std::vector<std::string> arguments = options;
    arguments.push_back(server.url("index.html"));
    const ToolRun run = runTool(work.path(), arguments);
    EXPECT_EQ(0, run.exitStatus) << run.out << run.err;
    const std::string output = allBytesBelow(work / "out");
    // Guards the searches that follow: an empty output would hold no payload either and would pass
    // them all.
    EXPECT_TRUE(contains(output, "Hostile"));
    for (const HostileCase& c : kHostile) {
      SCOPED_TRACE(c.what);
      // Only the payload's name is looked for, so the test does not care whether the tool drops
      // the attribute, the element or just the value.
      EXPECT_FALSE(contains(output, c.payload));
    }
    // A missing validator skips this one check and not the test, since the payload searches do not
    // need it.
    if (options.front() == "--epub" && epubcheckInstalled() && !kSanitized) {
      EXPECT_EQ("", epubcheckFaults(work / "out/out.epub"));
    }
  }
}

// Case i becomes the page p<i>.html, and its expectations are checked against that page's content
// document alone. The parts are searched for independently, in no particular order.
struct RepairCase {
  const char* what;
  std::string body;                // of a page of its own
  std::vector<std::string> shows;  // parts of the page's content document
  // Empty by default, so a case that only expects markup to be present can leave it out.
  std::vector<std::string> lacks = {};
};

// Builds one page of a chain: the rel=next link is what leads the tool on to the following page,
// and an empty next leaves it out and ends the chain. Title and body go in unescaped, so callers
// pass finished markup.
std::string page(const std::string& title, const std::string& body, const std::string& next) {
  return "<html><head><title>" + title + "</title></head><body>" + body +
         (next.empty() ? "" : "<p><a rel=next href='" + next + "'>Next</a></p>") + "</body></html>";
}

// Each repair of the content models on a page of a local manual; the
// e-book of them all is valid.
TEST(EpubPagesTest, RepairedPagesMakeAValidEbook) {
  // The order here fixes the file and chapter numbers. Some repairs invent what is missing, as the
  // empty dt before a leading dd; others rename an element and keep its old name as a class, as h7
  // to a div of class h7. Logo.png and logo.png differ only in case, so the second is stored as
  // logo-2.png.
  const RepairCase cases[] = {
      {"a list that begins with a description",
       "<dl><dd>d</dd><dt>t</dt><dd>e</dd></dl>",
       {"<dl><dt></dt><dd>d</dd><dt>t</dt><dd>e</dd></dl>"}},
      {"a pre inside a pre", "<pre>a<pre>b</pre>c</pre>", {"<span class=\"pre\">b</span>"}},
      {"an h7", "<h7>seven</h7>", {"<div class=\"h7\">seven</div>"}},
      {"a block in phrasing",
       "<h2><em>a<div>b</div></em></h2>",
       {"<h2><em>a<span class=\"div\">b</span></em></h2>"}},
      {"a stray item and an odd language",
       "<li lang=en_US>i</li>",
       {"<div lang=\"en-US\">i</div>"}},
      {"a picture width in percent and an unknown attribute",
       "<img src=pic.png width=50% foo=bar alt=p>",
       {"alt=\"p\""},
       {"50%", "foo"}},
      {"a link to nowhere and a page outside the book",
       "<a href='http:/'>nowhere</a> <a href='outside.html'>outside</a>",
       {"<a>nowhere</a>", "<a>outside</a>"},
       {"file:"}},
      {"an object figure",
       "<object type='image/svg+xml' data='figure.svg'>fig</object>",
       {"<img src=\"pictures/figure.svg\" alt=\"\"/>"}},
      {"pictures whose names differ in case, one an error page",
       "<img src=Logo.png alt=a><img src=logo.png alt=b><img src=broken.png alt=c>",
       {"pictures/Logo.png", "pictures/logo-2.png", "missing-picture.svg"}},
      {"noscript content", "<noscript><p>no script here</p></noscript>", {"<p>no script here</p>"}},
  };
  ScopedTempDir site;
  // The length is given because the bytes contain NULs: a string built from the pointer alone
  // would end after the first 8. The literal is split where a letter after a hex escape is itself
  // a hex digit, as the c after \x9C, which would otherwise be read as part of the escape.
  const std::string png(
      "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0\x1F\x15\xC4\x89"
      "\0\0\0\rIDATx\x9C"
      "c\xF8\x0F\0\0\1\1\0\x05\x18\xD8N\0\0\0\0IEND\xAE"
      "B`\x82",
      67);
  writeFile(site / "pic.png", png);
  // The same bytes under two names that differ only in case. This needs a file system that tells
  // them apart; otherwise the second write would replace the first.
  writeFile(site / "Logo.png", png);
  writeFile(site / "logo.png", png);
  // The file exists and can be read, but it is a web page under a picture's name. The book must
  // show the substitute picture instead, and the run must name the file on its error output.
  writeFile(site / "broken.png", "<html><body>404 Not Found</body></html>");
  // Carries a foreign namespace with an attribute of its own, and an id with a colon, which XML
  // namespaces do not allow in an ID. Both are looked for again in the book's copy.
  writeFile(site / "figure.svg",
            "<?xml version='1.0'?><svg xmlns='http://www.w3.org/2000/svg' width='2' height='2' "
            "xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' inkscape:version='1'>"
            "<rect id='a:b' width='2' height='2'/></svg>");
  // Reached by an ordinary link only, never by rel=next, so it exists on disk but is not merged.
  // The link to it must lose its href and keep its text.
  writeFile(site / "outside.html", page("Outside", "<p>not in the book</p>", ""));
  const std::size_t count = std::size(cases);
  // An XHTML page whose empty anchor would swallow the table after it.
  writeFile(site / "index.html",
            "<?xml version='1.0' encoding='UTF-8'?>\n<html "
            "xmlns='http://www.w3.org/1999/xhtml'><head><title>Repairs</title></head><body>"
            "<h1>Repairs</h1><p><a id='empty'/>after</p><table><tr><td>cell</td></tr></table>"
            "<p><a rel='next' href='p0.html'>Next</a></p></body></html>");
  for (std::size_t i = 0; i < count; ++i) {
    // The ten cases give p0.html to p9.html: p8 links to p9, and p9 gets an empty next, which ends
    // the chain.
    const std::string next = i + 1 < count ? "p" + std::to_string(i + 1) + ".html" : "";
    writeFile(site / ("p" + std::to_string(i) + ".html"), page(cases[i].what, cases[i].body, next));
  }
  ScopedTempDir work;
  // The title given here must win over the start page's own "Repairs", and de_DE must come out as
  // de-DE, the form language tags take.
  const ToolRun run = runTool(work.path(), {"--epub", "--title=Fixed Title", "--author=An Author",
                                            "--language=de_DE", site / "index.html"});
  ASSERT_EQ(0, run.exitStatus) << run.out << run.err;
  const std::string book = work / "out/out.epub";
  // Reads one entry, named relative to OEBPS, from the container. An entry that is not there
  // yields no text, so a check that something is absent means little without one that something is
  // present.
  const auto entry = [&](const std::string& name) {
    return outputOf("unzip -p '" + book + "' 'OEBPS/" + name + "'");
  };
  const std::string first = entry("ch0001.xhtml");
  // HTML ignores the slash in a start tag such as a, so the anchor needs an end tag of its own.
  // The match runs on to the table to show that it begins outside the anchor and the paragraph.
  EXPECT_TRUE(contains(first, "<a id=\"empty\"></a>after</p><table>")) << first;
  for (std::size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(cases[i].what);
    char name[32];
    // Chapters count from 1 and index.html is the first, so case 0 is ch0002.xhtml and case 9 is
    // ch0011.xhtml.
    std::snprintf(name, sizeof name, "ch%04zu.xhtml", i + 2);
    const std::string document = entry(name);
    for (const std::string& part : cases[i].shows)
      EXPECT_TRUE(contains(document, part)) << document;
    for (const std::string& part : cases[i].lacks)
      EXPECT_FALSE(contains(document, part)) << document;
  }
  const std::string package = entry("content.opf");
  EXPECT_TRUE(contains(package, "<dc:title>Fixed Title</dc:title>")) << package;
  EXPECT_TRUE(contains(package, "<dc:creator>An Author</dc:creator>")) << package;
  EXPECT_TRUE(contains(package, "<dc:language>de-DE</dc:language>")) << package;
  EXPECT_TRUE(contains(package, "<spine toc=\"ncx\">")) << package;
  const std::string ncx = entry("toc.ncx");
  // The start page is chapter 1, so this entry shows that the table of contents also reaches the
  // pages found by following the chain.
  EXPECT_TRUE(contains(ncx, "<content src=\"ch0002.xhtml\"/>")) << ncx;
  const std::string svg = entry("pictures/figure.svg");
  // One search covers both the namespace declaration and the attribute that used it.
  EXPECT_FALSE(contains(svg, "inkscape")) << svg;
  EXPECT_TRUE(contains(svg, "id=\"a_b\"")) << svg;
  // Searches the whole book: a relative link resolved against the local start page and left in
  // would show up as a file: address.
  EXPECT_FALSE(contains(containerText(book), "file:"));
  // The bad picture does not fail the run, which ended with status 0 above, but it must be
  // reported.
  EXPECT_TRUE(contains(run.err, "broken.png")) << run.err;
  if (epubcheckInstalled() && !kSanitized) {
    EXPECT_EQ("", epubcheckFaults(book));
  }
}

// A block every page repeats is the site's template: the e-book leaves it
// out as the HTML book does, and what links to an id in it still leads to
// the chapter (epubcheck refuses a fragment no document defines); a licence
// most pages repeat stays once, in the first of them. A print stylesheet
// stays print-only.
TEST(EpubPagesTest, TheTemplateIsLeftOutAndPrintStylesStayPrintOnly) {
  ScopedTempDir site;
  // Stands on all four pages, so it counts as template. It holds an SVG so that the package's svg
  // property can later show whether the block really went.
  const std::string repeated =
      "<div class=links><p><svg width=8 height=8><rect width=8 height=8 /></svg>"
      "<a href='index.html'>Front page of this manual</a> "
      "<a href='p1.html'>Chapter one, the start</a></p></div>";
  const std::string licence = "<p>Distributed under the Quilting Licence, Version 2.0.</p>";
  // The title doubles as a switch: "Front" leaves the licence out, so three of the four pages
  // carry it. The list mixes an item of the page's own with a repeated one that has an id, so part
  // of a list has to go while the list stays.
  const auto chapter = [&](const std::string& title, const std::string& own,
                           const std::string& next) {
    return "<html><head><title>" + title +
           "</title><link rel=stylesheet href=screen.css>"
           "<link rel=stylesheet media=print href=print.css></head><body>" +
           repeated + "<h1>" + title + "</h1><ul><li>" + own +
           "</li><li id=back><a href='index.html'>Back to where this manual begins</a></li>"
           "</ul>" +
           (title == "Front" ? "" : licence) +
           (next.empty() ? "" : "<p><a rel=next href='" + next + "'>Next</a></p>") +
           "</body></html>";
  };
  writeFile(site / "screen.css", "body { color: #222 }\n");
  writeFile(site / "print.css", "body { color: black }\n");
  writeFile(site / "index.html", chapter("Front", "The front page's own words", "p1.html"));
  writeFile(site / "p1.html", chapter("One", "The first chapter's own words", "p2.html"));
  // Links to an id inside a repeated item of chapter One. The item's text is dropped, yet the link
  // still needs somewhere to land.
  writeFile(
      site / "p2.html",
      chapter("Two", "The second chapter's own words, <a href='p1.html#back'>back</a>", "p3.html"));
  // The only page with an SVG outside the template, and the end of the chain.
  writeFile(site / "p3.html",
            chapter("Three", "The third chapter's own words <svg width=4 height=4></svg>", ""));
  ScopedTempDir work;
  const ToolRun run = runTool(work.path(), {"--epub", site / "index.html"});
  ASSERT_EQ(0, run.exitStatus) << run.out << run.err;
  const std::string book = work / "out/out.epub";
  const auto entry = [&](const std::string& name) {
    return outputOf("unzip -p '" + book + "' 'OEBPS/" + name + "'");
  };
  for (const char* name : {"ch0001.xhtml", "ch0002.xhtml", "ch0003.xhtml", "ch0004.xhtml"}) {
    SCOPED_TRACE(name);
    const std::string document = entry(name);
    // The front page's sentence says "page's own" where the others say "chapter's own words".
    // Either one proves the entry was found, which gives the absence checks below their meaning.
    EXPECT_TRUE(contains(document, "chapter's own words") || contains(document, "page's own"))
        << document;
    EXPECT_FALSE(contains(document, "Front page of this manual")) << document;
    EXPECT_FALSE(contains(document, "Back to where this manual begins")) << document;
    // What remains of the dropped item: a hidden li, so the list still holds list items, with a
    // span that carries the id for links to reach.
    EXPECT_TRUE(contains(document, "<li hidden=\"hidden\"><span id=")) << document;
    EXPECT_TRUE(contains(document, "media=\"print\" href=\"pictures/print.css\"")) << document;
    // The counterpart of the check before it: a tool that marked every stylesheet as print-only
    // would pass that one and fail here.
    EXPECT_FALSE(contains(document, "media=\"print\" href=\"pictures/screen.css\"")) << document;
  }
  // The match stops at the number sign, so the test does not depend on how the id is spelled in
  // the book.
  EXPECT_TRUE(contains(entry("ch0003.xhtml"), "href=\"ch0002.xhtml#")) << entry("ch0003.xhtml");
  // The licence stands in p1, p2 and p3, which are chapters 2 to 4, so chapter 2 is the first to
  // hold it and the one that keeps it. Chapter 1 never had it.
  for (const auto& [name, kept] : {std::pair{"ch0001.xhtml", false},
                                   {"ch0002.xhtml", true},
                                   {"ch0003.xhtml", false},
                                   {"ch0004.xhtml", false}}) {
    EXPECT_EQ(kept, contains(entry(name), "Quilting Licence")) << name;
  }
  // The template's SVG went with it: only the page that holds one of its own says so.
  const std::string package = entry("content.opf");
  EXPECT_TRUE(contains(package,
                       "href=\"ch0004.xhtml\" media-type=\"application/xhtml+xml\" "
                       "properties=\"svg\""))
      << package;
  // The first and last occurrence are the same, so there is just one. With none at all both
  // searches would also agree, which is why the check above has to find it first.
  EXPECT_EQ(package.find("properties=\"svg\""), package.rfind("properties=\"svg\"")) << package;
  if (epubcheckInstalled() && !kSanitized) {
    EXPECT_EQ("", epubcheckFaults(book));
  }
}

}  // namespace
}  // namespace pagequilt::test
