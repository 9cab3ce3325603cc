// Merged manuals as a browser reads them: headless Chromium loads the book,
// and its own DOM (--dump-dom) is checked: every internal link names an
// element that exists, the table of contents lists every section, and every
// picture and stylesheet of the book is a file that exists.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/html_probe.h"
#include "support/http_server.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace pagequilt::test {
namespace {

// Set by the build. Each manual is a subdirectory with an index.html to start from.
const std::string kManualsDir = PAGEQUILT_MANUALS_DIR;

// The DOM Chromium builds from the file, as HTML. The profile directory is
// new for each call and the browser's own network traffic is turned off.
std::string dumpDom(const std::string& file, const std::string& profile) {
  // Both paths stand in single quotes, so neither may contain one. The timeout ends a browser that
  // hangs, and its messages are discarded so that only the DOM reaches the pipe.
  const std::string command =
      "timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync "
      "--user-data-dir='" +
      profile + "' --dump-dom 'file://" + file + "' 2>/dev/null";
  std::string dom;
  FILE* pipe = popen(command.c_str(), "r");
  // An empty result is enough to signal failure, as the caller requires a marker in the DOM.
  if (pipe == nullptr) return dom;
  char buffer[1 << 16];
  std::size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) dom.append(buffer, got);
  // The exit status is not looked at; the DOM alone is judged.
  pclose(pipe);
  return dom;
}

struct BookCase {
  const char* manual;
  bool remote;
  // Passed to the tool after "--book", so the default merely repeats that option.
  const char* option = "--book";  // "-p" gathers, "--single-file" embeds
};

class BookBrowserTest : public ::testing::TestWithParam<BookCase> {};

TEST_P(BookBrowserTest, EveryLinkPictureAndStylesheetResolvesInTheBrowser) {
  const BookCase& c = GetParam();
  ScopedTempDir dir;
  // Writing a file into it brings the work directory into being before the tool runs there.
  writeFile(dir / "work/.keep", "");
  const std::string manual = kManualsDir + "/" + c.manual;
  // Held by pointer because local cases have no server, and because the single-file case stops it
  // before the browser starts.
  std::unique_ptr<HttpServer> server;
  std::string start = manual + "/index.html";
  if (c.remote) {
    server = std::make_unique<HttpServer>(manual);
    start = server->url("index.html");
  }
  const std::string option = c.option;
  const ToolRun run = runTool(dir / "work", {"--book", option, start});
  ASSERT_EQ(0, run.exitStatus) << run.out << run.err;
  std::string book = dir / "work/out/out.html";
  const bool embedded = option == "--single-file";
  if (embedded) {
    // Alone in an empty directory, the book must need nothing beside it.
    writeFile(dir / "alone/book.html", readFile(book));
    book = dir / "alone/book.html";
    server.reset();
  }

  const HtmlDocument dom(dumpDom(book, dir / "chromium"));
  // Without this check an empty DOM would give the loops below nothing to examine, and they would
  // pass.
  ASSERT_NE(std::string::npos, dom.bytes().find("pagequilt-page")) << "Chromium gave no DOM";
  const std::vector<std::string> idList = ids(dom);
  const std::set<std::string> idSet(idList.begin(), idList.end());
  // The set drops repeats, so the sizes differ as soon as two elements share an id, and a link to
  // that id would be ambiguous.
  EXPECT_EQ(idList.size(), idSet.size()) << "an id repeats";

  std::set<std::string> sections;
  for (const PageSection& section : pageSections(dom)) sections.insert(section.id);
  ASSERT_FALSE(sections.empty());
  std::set<std::string> listed;
  for (Element toc : elementsByClass(dom.body(), "pagequilt-toc")) {
    // Drops the leading "#", so that the links can be compared with the section ids.
    for (const Link& link : links(toc)) listed.insert(link.href.value_or("").substr(1));
  }
  // Equality works both ways: a section that is not listed fails, and so does an entry that names
  // no section.
  EXPECT_EQ(sections, listed) << "the table of contents lists every section";

  for (const Link& link : links(dom.body())) {
    const std::string href = link.href.value_or("");
    // Links that leave the book are not followed.
    if (!href.starts_with("#")) continue;
    SCOPED_TRACE(href);
    // A bare "#" means the top of the document and needs no element.
    EXPECT_TRUE(href == "#" || idSet.contains(href.substr(1))) << "names no element";
  }
  const std::filesystem::path outDir = dir / "work/out";
  // True for a reference the book can rely on. Server and data: URLs are accepted by their prefix,
  // without a request; anything else must exist relative to out, where the tool wrote the book.
  auto resolves = [&](const std::string& reference) {
    if (reference.starts_with("http://127.0.0.1") || reference.starts_with("data:")) return true;
    return std::filesystem::exists(outDir / reference);
  };
  for (Element picture : elementsByTag(dom.body(), "img")) {
    const std::string src = attribute(picture, "src").value_or("");
    if (embedded) {
      EXPECT_TRUE(src.starts_with("data:image/")) << src;
    } else if (option == "-p") {
      EXPECT_TRUE(src.starts_with("pictures/") && resolves(src)) << src;
    } else {
      // The test of c.remote comes first because server is null for a local manual. A plain remote
      // book keeps its pictures on the server, so their sources must be absolute URLs there.
      EXPECT_TRUE(!c.remote || src.starts_with(server->url(""))) << src;
      EXPECT_TRUE(resolves(src)) << src;
    }
  }
  for (Element sheet : elementsByTag(dom.head(), "link")) {
    const std::string href = attribute(sheet, "href").value_or("");
    // Any link element left in the head fails a single-file book, even one that would resolve.
    EXPECT_FALSE(embedded) << "a stylesheet left outside the book: " << href;
    EXPECT_TRUE(resolves(href)) << href;
  }
  // Having no link elements is not enough, as the styles could simply have been lost; they must be
  // present in the head.
  if (embedded) {
    EXPECT_FALSE(elementsByTag(dom.head(), "style").empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Manuals, BookBrowserTest,
                         ::testing::Values(BookCase{"docbook-graphics", false},
                                           BookCase{"sphinx", false}, BookCase{"sphinx", true},
                                           BookCase{"mkdocs", false}, BookCase{"texinfo", false},
                                           BookCase{"sphinx", true, "-p"},
                                           BookCase{"docbook-graphics", false, "-p"},
                                           BookCase{"sphinx", true, "--single-file"},
                                           BookCase{"mkdocs", false, "--single-file"}),
                         [](const auto& info) {
                           // Test names must be unique and may hold only letters, digits and
                           // underscores. The suffixes tell the sphinx runs apart, and hyphens are
                           // replaced, so "docbook-graphics" with "-p" becomes
                           // docbook_graphics_local_pictures.
                           std::string name =
                               std::string(info.param.manual) +
                               (info.param.remote ? "_remote" : "_local") +
                               (std::string(info.param.option) == "-p"              ? "_pictures"
                                : std::string(info.param.option) == "--single-file" ? "_single_file"
                                                                                    : "");
                           for (char& ch : name) {
                             if (ch == '-') ch = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace pagequilt::test
