// PDFs of the manuals that real documentation generators build during the
// test build (PAGEQUILT_MANUALS_DIR, PAGEQUILT_DOCBOOK_HTML), printed by the
// real headless Chromium: pdfinfo, pdftotext (poppler) and qpdf --json read
// each PDF back, and it is judged against the same manual's --book: its
// pages, its outline entry for entry and level for level against the table
// of contents, every heading in its text, its internal links leading to
// destinations that exist, a page number in every page's foot, its title.
// Then what must never happen: a fetch by the browser, a missing browser
// found only after the pages, a stalled, crashed or interrupted browser
// taken for a written book. One PDF per case, since Chromium starts slowly.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_program.h"
#include "support/html_probe.h"
#include "support/http_server.h"
#include "support/manual_case.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace pagequilt::test {
namespace {

std::string outputOf(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[1 << 16];
  std::size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  pclose(pipe);
  return output;
}

bool chromiumInstalled() { return !outputOf("command -v chromium").empty(); }

constexpr char kNoChromium[] =
    "Chromium is not installed: the PDF tests need the Debian package chromium "
    "(scripts/setup --tests installs it)";

// The text with runs of white space (a no-break space too, as DocBook writes
// after "Chapter 1.") made one blank, and without the pilcrows of Sphinx's
// and MkDocs' heading links, which show only under the mouse.
std::string collapsed(std::string text) {
  for (const std::string& gone : {std::string("\u00B6")}) {
    for (std::size_t at; (at = text.find(gone)) != std::string::npos;) text.erase(at, gone.size());
  }
  for (std::size_t at; (at = text.find("\u00A0")) != std::string::npos;) text.replace(at, 2, " ");
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

std::string withoutBlanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  }
  return out;
}

// Whether a line of the text reads the words, blanks aside ("1/7" for "1 / 7").
bool hasLine(const std::string& text, const std::string& words) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (withoutBlanks(line) == withoutBlanks(words)) return true;
  }
  return false;
}

// What pdfinfo says about the key ("Pages", "Title", "Page size").
std::string pdfinfoValue(const std::string& info, const std::string& key) {
  const std::size_t at = info.find("\n" + key + ":");
  const std::size_t start = at == std::string::npos ? info.find(key + ":") : at + 1;
  if (start != 0 && at == std::string::npos) return "";
  const std::size_t value = info.find_first_not_of(' ', start + key.size() + 1);
  return info.substr(value, info.find('\n', value) - value);
}

struct Entry {
  std::string title;
  std::size_t depth = 0;
  std::string anchor;
  int page = 0;  // of the PDF, from 1; 0 when the outline entry leads nowhere
};

// The book's table of contents, entry by entry, with each entry's level.
std::vector<Entry> contentsOf(const HtmlDocument& book) {
  std::vector<Entry> entries;
  for (Element toc : elementsByClass(book.body(), "pagequilt-toc")) {
    const std::vector<Element> lists = elementsByTag(toc, "ul");
    for (const Link& link : links(toc)) {
      std::size_t depth = 0;
      for (Element list : lists) depth += isWithin(link.element, list) ? 1 : 0;
      entries.push_back({link.text, depth - 1, link.href.value_or("").substr(1)});
    }
  }
  return entries;
}

void flattenOutline(const nlohmann::json& items, std::size_t depth, std::vector<Entry>& into) {
  for (const nlohmann::json& item : items) {
    const nlohmann::json& page = item["destpageposfrom1"];
    into.push_back(
        {item["title"].get<std::string>(), depth, "", page.is_null() ? 0 : page.get<int>()});
    flattenOutline(item["kids"], depth + 1, into);
  }
}

using PdfCase = ManualCase;

class PdfTest : public ::testing::TestWithParam<PdfCase> {};

TEST_P(PdfTest, ThePdfHoldsTheBookWithItsContentsAsBookmarksAndPageNumbers) {
  if (!chromiumInstalled()) GTEST_SKIP() << kNoChromium;
  const PdfCase& c = GetParam();
  ScopedTempDir dir;
  std::unique_ptr<HttpServer> server;
  std::string start = manualDirectory(c) + "/index.html";
  if (c.remote) {
    server = std::make_unique<HttpServer>(manualDirectory(c));
    start = server->url("index.html");
  }
  std::vector<std::string> arguments = {"--pdf"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  arguments.push_back(start);
  writeFile(dir / "pdf/.keep", "");
  writeFile(dir / "book/.keep", "");
  const ToolRun run = runTool(dir / "pdf", arguments);
  ASSERT_EQ(0, run.exitStatus) << run.out << run.err;
  EXPECT_NE(std::string::npos, run.out.find(">> Written to \"out/out.pdf\"")) << run.out;
  EXPECT_FALSE(exists(dir / "pdf/tmp"));
  const ToolRun bookRun = runTool(dir / "book", {"--book", start});
  ASSERT_EQ(0, bookRun.exitStatus) << bookRun.err;
  const HtmlDocument book = HtmlDocument::fromFile(dir / "book/out/out.html");
  const std::string pdf = dir / "pdf/out/out.pdf";

  const std::string info = outputOf("pdfinfo '" + pdf + "'");
  const int pages = std::atoi(pdfinfoValue(info, "Pages").c_str());
  const std::vector<Entry> contents = contentsOf(book);
  ASSERT_FALSE(contents.empty());
  EXPECT_EQ(textOf(elementsByTag(book.head(), "title").at(0)), pdfinfoValue(info, "Title"));
  const bool letter =
      std::find(c.options.begin(), c.options.end(), "--paper=letter") != c.options.end();
  EXPECT_NE(std::string::npos, pdfinfoValue(info, "Page size").find(letter ? "letter" : "A4"))
      << info;

  // The outline is the table of contents: the same titles at the same levels,
  // each leading to a page; a chapter starts a page of its own, after the
  // pages of what came before it.
  const nlohmann::json json = nlohmann::json::parse(outputOf("qpdf --json '" + pdf + "'"));
  std::vector<Entry> outline;
  flattenOutline(json["outlines"], 0, outline);
  ASSERT_EQ(contents.size(), outline.size());
  int lastPage = 0;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    SCOPED_TRACE(contents[i].title);
    EXPECT_EQ(contents[i].title, outline[i].title);
    EXPECT_EQ(contents[i].depth, outline[i].depth);
    EXPECT_GE(outline[i].page, std::max(lastPage, 1)) << "in reading order, on a page";
    if (i > 0 && contents[i].depth == 0) {
      EXPECT_GT(outline[i].page, lastPage) << "a new page";
    }
    lastPage = std::max(lastPage, outline[i].page);
  }
  EXPECT_GT(pages, static_cast<int>(std::count_if(contents.begin(), contents.end(),
                                                  [](const Entry& e) { return e.depth == 0; })));

  // Internal links are link annotations whose destinations exist: at least
  // one for each entry of the printed table of contents.
  const nlohmann::json& objects = json["qpdf"][1];
  nlohmann::json dests;
  for (const auto& [key, object] : objects.items()) {
    const nlohmann::json& value = object["value"];
    if (value.is_object() && value.value("/Type", "") == "/Catalog") {
      dests = objects["obj:" + value["/Dests"].get<std::string>()]["value"];
    }
  }
  std::size_t internalLinks = 0;
  for (const auto& [key, object] : objects.items()) {
    const nlohmann::json& value = object["value"];
    if (!value.is_object() || value.value("/Subtype", "") != "/Link" || !value.contains("/Dest")) {
      continue;
    }
    ++internalLinks;
    EXPECT_TRUE(dests.contains(value["/Dest"].get<std::string>())) << value.dump();
  }
  EXPECT_GE(internalLinks, contents.size());

  // Every heading of the book is in the text, and every page has its number.
  const std::string text = outputOf("pdftotext -enc UTF-8 '" + pdf + "' -");
  const std::string flowing = collapsed(text);
  for (Element section : elementsByClass(book.body(), "pagequilt-page")) {
    for (const std::string& heading : headingTexts(section)) {
      EXPECT_NE(std::string::npos, flowing.find(collapsed(heading))) << heading;
    }
  }
  std::size_t at = 0;
  for (int page = 1; page <= pages; ++page) {
    const std::size_t end = text.find('\f', at);
    const std::string pageText = text.substr(at, end - at);
    // A line of its own; pdftotext may put a block drawn later after it.
    EXPECT_TRUE(hasLine(pageText, std::to_string(page) + " / " + std::to_string(pages)))
        << "page " << page << ": " << pageText;
    at = end + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Manuals, PdfTest,
                         ::testing::Values(PdfCase{"docbook"}, PdfCase{"docbook-graphics"},
                                           PdfCase{"sphinx"}, PdfCase{"texinfo"},
                                           PdfCase{"texi2html"}, PdfCase{"texi2html-template"},
                                           PdfCase{"halibut"}, PdfCase{"mkdocs"},
                                           PdfCase{"mkdocs-readthedocs"}, PdfCase{"mdbook-like"},
                                           PdfCase{"latex2html"}, PdfCase{"gtk-doc"},
                                           PdfCase{"sphinx", {"--paper=letter"}, true},
                                           PdfCase{"docbook-graphics", {"-a"}, true}));

// A book whose page refers to a web server in ways the tool does not fetch
// (a style attribute, a stylesheet link in the body, a video, a sound) or
// cannot embed (a frame) is printed without the browser asking that server
// for anything.
TEST(PdfTest, TheBrowserFetchesNothing) {
  if (!chromiumInstalled()) GTEST_SKIP() << kNoChromium;
  ScopedTempDir dir;
  HttpServer server(dir / "served");
  writeFile(dir / "served/.keep", "");
  const auto outside = [&](const char* path) { return server.url(path); };
  std::string page =
      "<!DOCTYPE html><html><head><title>Offline</title></head><body><h1>Offline</h1>";
  page += "<div style=\"background: url(" + outside("bg.png") + ")\">text</div>";
  page += "<link rel=\"stylesheet\" href=\"" + outside("sheet.css") + "\">";
  page += "<iframe src=\"" + outside("frame.html") + "\"></iframe>";
  page += "<video src=\"" + outside("film.webm") + "\" autoplay></video>";
  page += "<audio src=\"" + outside("sound.ogg") + "\" autoplay></audio>";
  page += "<p><a href=\"" + outside("page.html") + "\">a link</a></p></body></html>";
  writeFile(dir / "manual/index.html", page);
  // What the tool asks for itself, trying to embed what it can (the frame,
  // the video, the sound) into the book, is what --single-file asks for.
  writeFile(dir / "single/.keep", "");
  const ToolRun single = runTool(dir / "single", {"--single-file", dir / "manual/index.html"});
  ASSERT_EQ(0, single.exitStatus) << single.out << single.err;
  const std::vector<std::string> toolsOwn = server.requestedPaths();
  writeFile(dir / "work/.keep", "");
  const ToolRun run = runTool(dir / "work", {"--pdf", dir / "manual/index.html"});
  ASSERT_EQ(0, run.exitStatus) << run.out << run.err;
  EXPECT_TRUE(exists(dir / "work/out/out.pdf"));
  std::vector<std::string> requested = server.requestedPaths();
  requested.erase(requested.begin(), requested.begin() + toolsOwn.size());
  EXPECT_EQ(toolsOwn, requested) << "the browser asked for something";
}

// The run prints with the program named.
ToolOptions withBrowser(const std::string& program) {
  ToolOptions options;
  options.timeoutSeconds = 30;
  options.environment = {"PAGEQUILT_CHROMIUM=" + program};
  return options;
}

std::string oneManualPage(const ScopedTempDir& dir) {
  writeFile(dir / "manual/index.html",
            "<!DOCTYPE html><html><head><title>One</title></head><body><h1>One</h1></body></html>");
  writeFile(dir / "work/.keep", "");
  return dir / "manual/index.html";
}

// Without Chromium nothing is fetched and nothing is made: the message names
// the package to install.
TEST(PdfTest, AMissingBrowserIsSaidBeforeAnyPage) {
  ScopedTempDir dir;
  const std::string start = oneManualPage(dir);
  for (const std::string& setting : {dir / "none/chromium", std::string("no-such-browser")}) {
    SCOPED_TRACE(setting);
    const ToolRun run = runTool(dir / "work", {"--pdf", start}, withBrowser(setting));
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_NE(std::string::npos, run.err.find("Debian package \"chromium\"")) << run.err;
    EXPECT_EQ("", run.out);
    EXPECT_FALSE(exists(dir / "work/out"));
    EXPECT_FALSE(exists(dir / "work/tmp"));
  }
}

// A browser that stalls is killed at the time limit, one that fails or
// writes no PDF is an error; none of them leaves a PDF under its name.
TEST(PdfTest, AStalledOrFailedBrowserIsAnErrorAndLeavesNoPdf) {
  ScopedTempDir dir;
  const std::string start = oneManualPage(dir);
  const std::string pdfArgument =
      "for a in \"$@\"; do case \"$a\" in --print-to-pdf=*) pdf=\"${a#--print-to-pdf=}\";; esac; "
      "done\n";
  const struct {
    const char* what;
    std::string script;
    const char* message;
  } cases[] = {
      {"stalls", "echo $$ > \"" + (dir / "pid") + "\"\nexec sleep 60",
       "ERROR: Chromium did not finish printing the book within 2 s (its messages are in "
       "tmp/chromium.log). Exit."},
      {"crashes", "kill -SEGV $$", "ERROR: Chromium could not print the book (ended by signal 11)"},
      {"fails", "exit 21",
       "ERROR: Chromium could not print the book (exit status 21) (its messages"},
      {"writes nothing", pdfArgument + ": > \"$pdf\"",
       "ERROR: Chromium's output is no PDF: the PDF is empty"},
      {"writes a page", pdfArgument + "echo '<html>' > \"$pdf\"",
       "ERROR: Chromium's output is no PDF: the file written is not a PDF"},
      {"is cut short", pdfArgument + "printf '%%PDF-1.4\\n1 0 obj' > \"$pdf\"",
       "ERROR: Chromium's output is no PDF: the PDF is cut short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir work;
    writeScript(dir / "browser", c.script);
    const ToolRun run =
        runTool(work.path(), {"--pdf", "--timeout=2", start}, withBrowser(dir / "browser"));
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
    EXPECT_EQ(std::string::npos, run.out.find("Written to")) << run.out;
    EXPECT_FALSE(exists(work / "out/out.pdf"));
    EXPECT_FALSE(exists(work / "out/.out.pdf.partial"));
  }
  const pid_t stalled = std::atoi(readFile(dir / "pid").c_str());
  ASSERT_GT(stalled, 0);
  EXPECT_NE(0, ::kill(stalled, 0)) << "the stalled browser is gone";
}

// An interrupt while the browser prints ends the browser with the run.
TEST(PdfTest, AnInterruptEndsTheBrowserAndLeavesNoPdf) {
  ScopedTempDir dir;
  const std::string start = oneManualPage(dir);
  writeScript(dir / "browser", "echo $$ > \"" + (dir / "pid") + "\"\nexec sleep 60");
  StartedTool tool = startTool(dir / "work", {"--pdf", start}, withBrowser(dir / "browser"));
  for (int i = 0;
       i < 1000 && readFile(dir / "pid").find_first_of("0123456789") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const pid_t browser = std::atoi(readFile(dir / "pid").c_str());
  ASSERT_GT(browser, 0);
  ASSERT_EQ(0, ::kill(tool.pid(), SIGINT));
  const ToolRun run = tool.wait(30);
  EXPECT_EQ(130, run.exitStatus);
  EXPECT_NE(std::string::npos, run.err.find("Interrupted")) << run.err;
  EXPECT_NE(0, ::kill(browser, 0)) << "the browser is gone";
  EXPECT_FALSE(exists(dir / "work/out/out.pdf"));
  EXPECT_FALSE(exists(dir / "work/out/.out.pdf.partial"));
  EXPECT_FALSE(exists(dir / "work/tmp"));
}

}  // namespace
}  // namespace pagequilt::test
