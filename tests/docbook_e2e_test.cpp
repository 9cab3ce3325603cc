// The chunked HTML that the DocBook stylesheets make of the manual in
// tests/docbook, merged from local files and over the real wget from a web
// server on 127.0.0.1, with and without pictures, and read back as a reader
// would: every page once and in order, links that lead somewhere, pictures
// that show, and no text missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/http_server.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace pagequilt::test {
namespace {

const std::string kManualDir = PAGEQUILT_DOCBOOK_HTML;

// Links in the merged bodies that no anchor or id of the merged file can
// answer, because the rewriting rules make them so. Any other dead link is a fault.
struct DeadLink {
  const char* href;
  const char* reason;
};
const DeadLink kDeadLinks[] = {
    {"#ftp://ftp.example.com/patterns/", "only http and mailto targets are left alone"},
    {"#downloads/sheets.zip", "the target keeps its directory, page anchors bear the name alone"},
    {"ch01.html", "link text with markup (\"Chapter 1, <i>...</i>\") is not rewritten"},
    {"ch01.html", "link text with markup, a second cross reference to chapter 1"},
    {"ch02.html", "link text with markup is not rewritten"},
    {"apa.html", "link text with markup is not rewritten"},
};

struct Page {
  std::string name;
  std::string body;  // from the first "<hr" up to the last one
};

std::string lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The value of every attribute="..." whose opening (e.g. ` href="`) is given.
std::vector<std::string> attributeValues(const std::string& html, const std::string& opening) {
  std::vector<std::string> values;
  for (size_t at = html.find(opening); at != std::string::npos; at = html.find(opening, at)) {
    at += opening.size();
    const size_t end = html.find('"', at);
    if (end == std::string::npos) break;
    values.push_back(html.substr(at, end - at));
  }
  return values;
}

std::string textOnly(const std::string& html) {
  std::string text;
  bool inTag = false;
  for (char c : html) {
    if (c == '<') inTag = true;
    if (!inTag) text += c;
    if (c == '>') inTag = false;
  }
  return text;
}

std::string fileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The pages of the manual in the order the stylesheets chained them, known by
// the <link rel="next"> of each page's HTML head rather than by its navigation.
std::vector<Page> manualChain() {
  std::vector<Page> chain;
  for (std::string name = "index.html"; !name.empty() && chain.size() < 100;) {
    const std::string html = readFile(kManualDir + "/" + name);
    const std::string lower = lowered(html);
    const size_t first = lower.find("<hr");
    const size_t last = lower.rfind("<hr");
    chain.push_back({name, html.substr(first, last - first)});
    const std::vector<std::string> next = attributeValues(html, "<link rel=\"next\" href=\"");
    name = next.empty() ? "" : next.front();
  }
  return chain;
}

// The page anchors are the lines that hold an empty named anchor and nothing else.
std::vector<std::string> pageAnchors(const std::string& document) {
  std::vector<std::string> names;
  const std::string open = "\n<a name=\"", close = "\"></a>\n";
  for (size_t at = document.find(open); at != std::string::npos; at = document.find(open, at + 1)) {
    const size_t end = document.find(close, at + open.size());
    if (end != std::string::npos && document.find('\n', at + 1) == end + close.size() - 1) {
      names.push_back(document.substr(at + open.size(), end - at - open.size()));
    }
  }
  return names;
}

// Everything the pages wrote after the first page anchor.
std::string mergedBodies(const std::string& document, const std::vector<Page>& chain) {
  const size_t start = document.find("<a name=\"" + chain.front().name + "\"></a>\n");
  return start == std::string::npos ? "" : document.substr(start);
}

void expectPagesInChainOrder(const std::string& document, const std::vector<Page>& chain) {
  std::vector<std::string> names;
  for (const Page& page : chain) names.push_back(page.name);
  EXPECT_EQ(names, pageAnchors(document));
  const std::string closing = "<hr>\n</body></html>";
  EXPECT_TRUE(document.ends_with(closing)) << document.substr(document.size() - 200);
}

void expectEveryLinkLeadsSomewhere(const std::string& document, const std::string& bodies) {
  std::set<std::string> targets;
  for (const char* opening : {" name=\"", " id=\""}) {
    for (const std::string& value : attributeValues(document, opening)) targets.insert(value);
  }
  std::vector<std::string> dead;
  for (const std::string& href : attributeValues(bodies, " href=\"")) {
    if (href.starts_with("http") || href.starts_with("mailto:")) continue;
    if (!href.starts_with("#") || !targets.count(href.substr(1))) dead.push_back(href);
  }
  std::vector<std::string> expected;
  std::string reasons;
  for (const DeadLink& link : kDeadLinks) {
    expected.push_back(link.href);
    reasons += std::string("\n  ") + link.href + ": " + link.reason;
  }
  std::sort(dead.begin(), dead.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, dead) << "the dead links expected, and why:" << reasons;
}

void expectBodyTextKept(const std::string& document, const std::vector<Page>& chain) {
  const std::string mergedText = textOnly(document);
  size_t from = 0;
  for (const Page& page : chain) {
    const std::string text = textOnly(page.body);
    const size_t at = mergedText.find(text, from);
    ASSERT_NE(std::string::npos, at) << "text of " << page.name << " missing or out of order";
    from = at + text.size();
  }
}

// The picture sources of the bodies, in page order.
std::vector<std::string> pictureSources(const std::vector<Page>& chain) {
  std::vector<std::string> sources;
  for (const Page& page : chain) {
    for (const std::string& src : attributeValues(page.body, " src=\"")) sources.push_back(src);
  }
  return sources;
}

void expectPictures(const std::string& bodies, const std::vector<Page>& chain,
                    const ScopedTempDir& work, bool gathered) {
  if (!gathered) {
    EXPECT_EQ(std::string::npos, lowered(bodies).find("<img"));
    EXPECT_FALSE(exists(work / "out/pictures"));
    return;
  }
  std::vector<std::string> expected;
  for (const std::string& source : pictureSources(chain)) {
    expected.push_back("pictures/" + fileName(source));
    EXPECT_EQ(readFile(kManualDir + "/" + source), readFile(work / ("out/" + expected.back())))
        << source;
  }
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(expected, attributeValues(bodies, " src=\""));
}

struct Mode {
  const char* name;
  bool remote;
  bool pictures;
};

void PrintTo(const Mode& mode, std::ostream* out) { *out << mode.name; }

class DocbookManualTest : public ::testing::TestWithParam<Mode> {};

TEST_P(DocbookManualTest, MergesAsAReaderExpects) {
  const Mode mode = GetParam();
  const std::vector<Page> chain = manualChain();
  ASSERT_EQ(8u, chain.size());

  HttpServer server(kManualDir);
  ScopedTempDir work;
  std::vector<std::string> arguments;
  if (mode.pictures) arguments.push_back("-p");
  arguments.push_back(mode.remote ? server.url("index.html") : kManualDir + "/index.html");
  const ToolRun run = runTool(work.path(), arguments);

  ASSERT_EQ(0, run.exitStatus) << run.out << run.err;
  EXPECT_EQ("", run.err);
  EXPECT_TRUE(run.out.ends_with("\n>> Merged 8 files.\n>> Written to \"out/out.html\"\n"))
      << run.out;
  EXPECT_FALSE(exists(work / "tmp"));
  if (mode.remote) {
    // The pages in chain order, then each distinct picture once; the pictures
    // are downloaded side by side, so they arrive in any order.
    std::vector<std::string> pages;
    for (const Page& page : chain) pages.push_back("/" + page.name);
    std::set<std::string> pictures;
    if (mode.pictures) {
      for (const std::string& source : pictureSources(chain)) pictures.insert("/" + source);
    }
    const std::vector<std::string> requested = server.requestedPaths();
    ASSERT_EQ(pages.size() + pictures.size(), requested.size())
        << testing::PrintToString(requested);
    EXPECT_EQ(pages, std::vector<std::string>(requested.begin(), requested.begin() + pages.size()));
    std::vector<std::string> pictureRequests(requested.begin() + pages.size(), requested.end());
    std::sort(pictureRequests.begin(), pictureRequests.end());
    EXPECT_EQ(std::vector<std::string>(pictures.begin(), pictures.end()), pictureRequests);
  }

  const std::string document = readFile(work / "out/out.html");
  const std::string bodies = mergedBodies(document, chain);
  expectPagesInChainOrder(document, chain);
  expectEveryLinkLeadsSomewhere(document, bodies);
  expectBodyTextKept(document, chain);
  expectPictures(bodies, chain, work, mode.pictures);
}

INSTANTIATE_TEST_SUITE_P(, DocbookManualTest,
                         ::testing::Values(Mode{"Local", false, false},
                                           Mode{"LocalWithPictures", false, true},
                                           Mode{"Remote", true, false},
                                           Mode{"RemoteWithPictures", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pagequilt::test
