// Book mode over small manuals made by real documentation generators (built
// into PAGEQUILT_MANUALS_DIR from tests/manuals by cmake/manuals.cmake), merged
// from local files and over the real wget from a web server on 127.0.0.1, and
// read back with the tests' own HTML probe: one section per page of the chain
// and in its order, every heading and code block of each page's content in its
// section, no navigation and no chain link left, and every section balanced.
//
// The first tests read the generated pages alone, so that what the others
// expect of the merged document is known to be what the generators wrote.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/uri.h"
#include "support/html_probe.h"
#include "support/http_server.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace pagequilt::test {
namespace {

const std::string kManualsDir = PAGEQUILT_MANUALS_DIR;

// Which part of a page its generator meant as content. It is that part less
// the navigation blocks inside it.
enum class Content {
  kBody,      // DocBook, texinfo, Halibut, gtk-doc: the whole body
  kMainRole,  // Sphinx's div.body and the MkDocs themes' main column: role="main"
};

struct Manual {
  const char* testName;
  const char* directory;  // below PAGEQUILT_MANUALS_DIR
  Content content;
  // The pages in the order their next links chain them, each as the links
  // name it, relative to the manual's directory; the first is the start page.
  // "dir/" is the page dir/index.html.
  std::vector<std::string> chain;
  // Pages reached through their parent's menu of subsections, not by a next
  // link (texinfo's next is the next node on the same level).
  std::vector<std::string> reachedByMenu = {};
  // The pages of the chain that the manual's contents page does not list.
  std::size_t unlisted = 0;
  // Pages that name no next page: the contents leads on from them.
  std::vector<std::string> namingNone = {};
};

// One MkDocs site in both themes MkDocs ships, linked by directory URLs.
const std::vector<std::string> kMkDocsChain = {"index.html", "planting/", "usage/pruning/",
                                               "usage/harvest/", "reference/commands/"};

const Manual kManuals[] = {
    {"DocbookGraphics",
     "docbook-graphics",
     Content::kBody,
     {"index.html", "about.html", "lighting.html", "wick-care.html", "fuel.html",
      "troubleshooting.html"}},
    {"Sphinx",
     "sphinx",
     Content::kMainRole,
     {"index.html", "guide/intro.html", "guide/usage.html", "reference/api.html",
      "reference/errors.html"}},
    // makeinfo's "Next" is the next node on the same level: the section node
    // Options.html is reached from its chapter's menu, and its chapter's next
    // page follows it.
    {"Texinfo",
     "texinfo",
     Content::kBody,
     {"index.html", "Overview.html", "Ringing.html", "Options.html", "Problems.html"},
     {"Options.html"}},
    // The texi2html style names the next page in reading order, Options.html included.
    {"Texi2html",
     "texi2html",
     Content::kBody,
     {"index.html", "Overview.html", "Ringing.html", "Options.html", "Problems.html"}},
    {"Halibut",
     "halibut",
     Content::kBody,
     {"index.html", "intro.html", "gates.html", "floods.html", "glossary.html"}},
    {"MkDocs", "mkdocs", Content::kMainRole, kMkDocsChain},
    {"MkDocsReadTheDocs", "mkdocs-readthedocs", Content::kMainRole, kMkDocsChain},
    {"GtkDoc",
     "gtk-doc",
     Content::kBody,
     {"index.html", "shed-api.html", "shed-Pots.html", "shed-Tools.html", "api-index-full.html"}},
    // A page per section and subsection: a section's head names its next
    // sibling first; its "next" button and the contents go on in reading order.
    {"Latex2html",
     "latex2html",
     Content::kBody,
     {"index.html", "node1.html", "node2.html", "node3.html", "node4.html", "node5.html",
      "node6.html", "node7.html", "node8.html"}},
    {"MdbookLike",
     "mdbook-like",
     Content::kMainRole,
     {"index.html", "planting.html", "planting/soil.html", "planting/seeds.html", "harvest.html"}},
    // The Top page names no next page, and every other page's head names the
    // index: the menu and the visible links give the order.
    {"Texi2htmlTemplate",
     "texi2html-template",
     Content::kBody,
     {"index.html", "Tuning.html", "Tuning-Strings.html", "Playing.html", "Index.html"},
     {},
     0,
     {"index.html"}},
};

void PrintTo(const Manual& manual, std::ostream* out) { *out << manual.testName; }

// --- Pages and the links between them ---

std::string lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::vector<std::string> tokens(const std::string& list) {
  std::vector<std::string> found;
  std::string token;
  for (char c : list + " ") {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      if (!token.empty()) found.push_back(lowered(token));
      token.clear();
    } else {
      token += c;
    }
  }
  return found;
}

bool hasToken(const std::string& list, const std::string& token) {
  const std::vector<std::string> all = tokens(list);
  return std::find(all.begin(), all.end(), token) != all.end();
}

// The file a chain entry names: a directory URL means its index.html.
std::string fileOf(const std::string& entry) {
  return entry.ends_with("/") ? entry + "index.html" : entry;
}

std::string manualRoot(const Manual& manual) { return kManualsDir + "/" + manual.directory; }

std::string pagePath(const Manual& manual, const std::string& entry) {
  return manualRoot(manual) + "/" + fileOf(entry);
}

// A link target of a page in the manual resolved against the page's own
// place, as a chain entry (relative to the manual's directory); the fragment
// and query are dropped, an absolute URL stays as it is. Enough for the
// relative paths the generators write.
std::string resolveInManual(const std::string& pageEntry, const std::string& href) {
  const std::string target = href.substr(0, href.find_first_of("#?"));
  const size_t colon = target.find(':');
  if (colon != std::string::npos && target.find('/') > colon) return target;
  if (target.empty()) return pageEntry;
  const std::string joined = pageEntry.substr(0, pageEntry.rfind('/') + 1) + target;
  std::vector<std::string> segments;
  std::string segment;
  for (size_t at = 0; at <= joined.size(); ++at) {
    if (at < joined.size() && joined[at] != '/') {
      segment += joined[at];
      continue;
    }
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (segment != "." && !segment.empty()) {
      segments.push_back(segment);
    }
    segment.clear();
  }
  std::string resolved;
  for (const std::string& s : segments) resolved += (resolved.empty() ? "" : "/") + s;
  const bool directory = target.ends_with("/") || target.ends_with("..") || target == ".";
  return directory && !resolved.empty() ? resolved + "/" : resolved;
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

// Trimmed of blanks, and of one trailing ":", ">" or "»", as a next link's text may end.
std::string linkWord(const std::string& text) {
  std::string word = trimmed(text);
  for (std::string_view tail : {":", ">", "\u00bb"}) {
    if (word.ends_with(tail)) {
      word.erase(word.size() - tail.size());
      break;
    }
  }
  return lowered(trimmed(word));
}

bool titleBeginsWith(const std::string& title, const std::string& word) {
  const std::string lower = lowered(title);
  if (!lower.starts_with(word)) return false;
  return lower.size() == word.size() ||
         !std::isalpha(static_cast<unsigned char>(lower[word.size()]));
}

// The next page a page names, by the candidates book mode looks for, in its
// order: <a rel="next">, accesskey "n", a link whose text or lone picture
// says "Next" or whose title begins with it, then <link rel="next">. A link
// that stays on the page is no candidate. Empty when the page names none.
std::string namedNextPage(const HtmlDocument& page, const std::string& entry) {
  const std::vector<Link> inBody = links(page.body());
  std::vector<Link> candidates;
  for (const Link& link : inBody) {
    if (hasToken(link.rel, "next")) candidates.push_back(link);
  }
  for (const Link& link : inBody) {
    if (lowered(link.accesskey) == "n") candidates.push_back(link);
  }
  for (const Link& link : inBody) {
    const std::string word = linkWord(link.text.empty() ? link.pictureAlt : link.text);
    if (word == "next" || titleBeginsWith(link.title, "next")) candidates.push_back(link);
  }
  for (const Link& link : headLinks(page)) {
    if (hasToken(link.rel, "next")) candidates.push_back(link);
  }
  for (const Link& link : candidates) {
    if (!link.href) continue;
    const std::string target = resolveInManual(entry, *link.href);
    if (fileOf(target) != fileOf(entry)) return target;
  }
  return "";
}

// --- Content and navigation ---

// Classes the generators give their navigation blocks. An element with one of
// them is navigation only where it holds a link: gtk-doc's title bar on the
// contents page is class="navigation" too, with no link in it.
const char* const kNavigationClasses[] = {
    "navheader",   "navfooter",           // DocBook, gtk-doc's DocBook pages
    "related",     "sphinxsidebar",       // Sphinx
    "header",      "nav-panel",           // makeinfo 6 and 7, texi2html style
    "navbar",      "rst-footer-buttons",  // MkDocs themes
    "wy-nav-side", "rst-versions",        // MkDocs' readthedocs theme
    "navigation",                         // gtk-doc
};

bool holdsALink(Element element) {
  return !elementsWhere(element, [](Element e) {
            return tagName(e) == "a" && attribute(e, "href");
          }).empty();
}

// Halibut's navigation is a bare paragraph: "Previous | Contents | Next".
bool isHalibutNavigation(Element element) {
  return tagName(element) == "p" && textOf(element).starts_with("Previous | ");
}

bool isNavigationBlock(Element element) {
  if (tagName(element) == "nav" || attribute(element, "role") == "navigation") return true;
  if (isHalibutNavigation(element)) return true;
  for (const char* name : kNavigationClasses) {
    if (hasClass(element, name)) return holdsALink(element);
  }
  return false;
}

bool isArrows(const std::string& text) {
  if (text.empty()) return false;
  std::string rest = text;
  for (std::string_view arrow : {"\u2190", "\u2192", "\u2191", "\u00ab", "\u00bb", "<", ">", " "}) {
    for (size_t at; (at = rest.find(arrow)) != std::string::npos;) rest.erase(at, arrow.size());
  }
  return rest.empty();
}

// A link of the page chain rather than of the content: by rel, accesskey, its
// word (Next, Prev, Previous, Up, Home), a title that begins with Next or
// Previous, or a text of arrows alone (texi2html's "[ > ]").
bool isChainLink(const Link& link) {
  for (const char* rel : {"next", "prev", "previous", "up", "home", "start"}) {
    if (hasToken(link.rel, rel)) return true;
  }
  for (const char* key : {"n", "p", "u", "h"}) {
    if (lowered(link.accesskey) == key) return true;
  }
  const std::string word = linkWord(link.text.empty() ? link.pictureAlt : link.text);
  for (const char* chainWord : {"next", "prev", "previous", "up", "home"}) {
    if (word == chainWord) return true;
  }
  return titleBeginsWith(link.title, "next") || titleBeginsWith(link.title, "previous") ||
         isArrows(link.text);
}

std::string describe(Element element) {
  std::string text = textOf(element);
  if (text.size() > 80) text = text.substr(0, 80) + "...";
  return "<" + tagName(element) + " class=\"" + attribute(element, "class").value_or("") +
         "\"> \"" + text + "\"";
}

std::vector<Element> contentRoots(const HtmlDocument& page, Content content) {
  if (content == Content::kMainRole) return elementsByAttribute(page.html(), "role", "main");
  return {page.body()};
}

struct PageContent {
  std::vector<std::string> headings;
  std::vector<std::string> pres;
  size_t pictures = 0;
};

PageContent contentOf(const HtmlDocument& page, Content content) {
  PageContent found;
  for (Element root : contentRoots(page, content)) {
    for (const std::string& text : headingTexts(root, isNavigationBlock)) {
      found.headings.push_back(text);
    }
    for (const std::string& text : preTexts(root, isNavigationBlock)) found.pres.push_back(text);
    found.pictures += elementsWhere(
                          root, [](Element e) { return tagName(e) == "img"; }, isNavigationBlock)
                          .size();
  }
  return found;
}

// Navigation blocks and chain links below root, leaving out the subtrees
// `skip` matches, each described for a failure message.
std::vector<std::string> navigationLeft(Element root, const ElementMatch& skip = nullptr) {
  std::vector<std::string> found;
  for (Element block : elementsWhere(root, isNavigationBlock, skip)) {
    found.push_back("navigation " + describe(block));
  }
  for (const Link& link : links(root, skip)) {
    if (isChainLink(link)) found.push_back("chain link " + describe(link.element));
  }
  return found;
}

bool inOrderWithin(const std::vector<std::string>& expected,
                   const std::vector<std::string>& actual) {
  auto at = actual.begin();
  for (const std::string& text : expected) {
    at = std::find(at, actual.end(), text);
    if (at == actual.end()) return false;
    ++at;
  }
  return true;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += "\n    \"" + text + "\"";
  return all;
}

// --- The generated pages on their own ---

class ManualSourceTest : public ::testing::TestWithParam<Manual> {};

TEST_P(ManualSourceTest, ChainIsWhatEachPageNamesAsItsNext) {
  const Manual& manual = GetParam();
  for (size_t i = 0; i < manual.chain.size(); ++i) {
    SCOPED_TRACE(manual.chain[i]);
    const HtmlDocument page = HtmlDocument::fromFile(pagePath(manual, manual.chain[i]));
    // A page reached by a menu is the last of its level here; the others name
    // the next page of their own level.
    auto byMenu = [&](const std::string& entry) {
      return std::count(manual.reachedByMenu.begin(), manual.reachedByMenu.end(), entry) > 0;
    };
    std::size_t following = i + 1;
    while (following < manual.chain.size() && byMenu(manual.chain[following])) ++following;
    const bool namesNone =
        std::count(manual.namingNone.begin(), manual.namingNone.end(), manual.chain[i]) > 0;
    const std::string expected =
        byMenu(manual.chain[i]) || namesNone || following == manual.chain.size()
            ? ""
            : manual.chain[following];
    EXPECT_EQ(expected, namedNextPage(page, manual.chain[i]));
  }
}

TEST_P(ManualSourceTest, ContentHoldsHeadingsCodeAndPictures) {
  const Manual& manual = GetParam();
  size_t pres = 0, pictures = 0;
  for (const std::string& entry : manual.chain) {
    SCOPED_TRACE(entry);
    const HtmlDocument page = HtmlDocument::fromFile(pagePath(manual, entry));
    ASSERT_FALSE(contentRoots(page, manual.content).empty());
    const PageContent content = contentOf(page, manual.content);
    // gtk-doc's contents page shows its title in a <p>, not in a heading.
    if (entry != manual.chain.front()) {
      EXPECT_FALSE(content.headings.empty());
    }
    pres += content.pres.size();
    pictures += content.pictures;
  }
  EXPECT_GT(pres, 0u);
  EXPECT_GT(pictures, 0u);
}

// The checks made on each merged section hold for the content as the pages
// wrote it, and the pages do have navigation outside it (all but a contents
// page that names its next page in its head alone, as gtk-doc's does).
TEST_P(ManualSourceTest, NavigationLiesOutsideTheContent) {
  const Manual& manual = GetParam();
  for (const std::string& entry : manual.chain) {
    SCOPED_TRACE(entry);
    const HtmlDocument page = HtmlDocument::fromFile(pagePath(manual, entry));
    for (Element root : contentRoots(page, manual.content)) {
      EXPECT_EQ(std::vector<std::string>{}, navigationLeft(root, isNavigationBlock));
      EXPECT_TRUE(elementsByTag(root, "script").empty());
    }
    if (entry != manual.chain.front()) {
      EXPECT_FALSE(navigationLeft(page.body()).empty());
    }
  }
}

// The generators close every element they open, so a section that does not is
// the merge's doing.
TEST_P(ManualSourceTest, ContentIsBalancedAsWritten) {
  const Manual& manual = GetParam();
  if (std::string_view(manual.directory) == "latex2html") {
    GTEST_SKIP() << "LaTeX2HTML leaves <LI> and <P> open, as HTML allows";
  }
  for (const std::string& entry : manual.chain) {
    SCOPED_TRACE(entry);
    const HtmlDocument page = HtmlDocument::fromFile(pagePath(manual, entry));
    for (Element root : contentRoots(page, manual.content)) {
      ASSERT_TRUE(startOffset(root));
      EXPECT_EQ("", seamBalanceError(page.bytes(), *startOffset(root)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, ManualSourceTest, ::testing::ValuesIn(kManuals),
                         [](const auto& info) { return std::string(info.param.testName); });

// --- Book mode over the manuals ---

struct ExpectedPage {
  std::string anchor;
  std::string source;
};

// Each page's section id and data-source: the page's place relative to the
// start page's directory, and its absolute URL or canonical path.
std::vector<ExpectedPage> expectedPages(const Manual& manual, const HttpServer* server) {
  std::vector<ExpectedPage> pages;
  for (const std::string& entry : manual.chain) {
    if (server) {
      pages.push_back({entry, server->url(entry)});
    } else {
      pages.push_back(
          {fileOf(entry), std::filesystem::weakly_canonical(pagePath(manual, entry)).string()});
    }
  }
  return pages;
}

std::string declaredCharset(const HtmlDocument& page);

// The page as a browser reads it: its bytes in the character set it
// declares, made UTF-8 (the book's) with iconv. Browsers read the Latin-1
// and ASCII labels as windows-1252.
HtmlDocument readPage(const std::string& path) {
  HtmlDocument raw = HtmlDocument::fromFile(path);
  std::string charset = declaredCharset(raw);
  if (charset == "utf-8") return HtmlDocument(raw.bytes());
  if (charset == "iso-8859-1" || charset == "us-ascii" || charset == "latin1") {
    charset = "windows-1252";
  }
  iconv_t convert = iconv_open("UTF-8", charset.c_str());
  EXPECT_NE(reinterpret_cast<iconv_t>(-1), convert) << charset;
  if (convert == reinterpret_cast<iconv_t>(-1)) return HtmlDocument(raw.bytes());
  std::string in = raw.bytes();
  std::string out(in.size() * 4 + 16, '\0');
  char* from = in.data();
  char* to = out.data();
  std::size_t left = in.size();
  std::size_t room = out.size();
  EXPECT_NE(static_cast<std::size_t>(-1), iconv(convert, &from, &left, &to, &room)) << path;
  iconv_close(convert);
  out.resize(out.size() - room);
  return HtmlDocument(out);
}

// The first page's character set as its <meta> declares it, in lower case.
std::string declaredCharset(const HtmlDocument& page) {
  for (Element meta : elementsByTag(page.head(), "meta")) {
    if (std::optional<std::string> charset = attribute(meta, "charset")) return lowered(*charset);
    const std::string content = lowered(attribute(meta, "content").value_or(""));
    const size_t at = content.find("charset=");
    if (lowered(attribute(meta, "http-equiv").value_or("")) == "content-type" &&
        at != std::string::npos) {
      return content.substr(at + 8);
    }
  }
  return "utf-8";
}

std::string titleOf(const HtmlDocument& page) {
  const std::vector<Element> titles = elementsByTag(page.head(), "title");
  return titles.empty() ? "<no title>" : textOf(titles.front());
}

// Every manual here has a contents page, which lists all of its pages but
// the unlisted ones.
void expectProgressAndSummary(const std::string& out, size_t pages, size_t unlisted) {
  EXPECT_TRUE(out.ends_with("\n>> Merged " + std::to_string(pages) + " pages; the contents lists " +
                            std::to_string(pages - unlisted) +
                            ", all merged.\n>> Written to \"out/out.html\"\n"))
      << out;
  size_t pageLines = 0;
  for (size_t at = 0; at < out.size();) {
    const size_t end = std::min(out.find('\n', at), out.size());
    const std::string line = out.substr(at, end - at);
    if (!line.empty() && !line.starts_with(">>")) ++pageLines;
    at = end + 1;
  }
  EXPECT_EQ(pages, pageLines) << "one line per page expected:\n" << out;
}

void expectDocumentFrame(const HtmlDocument& merged, const HtmlDocument& firstPage) {
  EXPECT_TRUE(merged.bytes().starts_with("<!DOCTYPE html>")) << merged.bytes().substr(0, 200);
  std::vector<std::string> charsets;
  for (Element meta : elementsByAttribute(merged.head(), "charset")) {
    if (tagName(meta) == "meta") charsets.push_back(lowered(*attribute(meta, "charset")));
  }
  EXPECT_EQ(std::vector<std::string>{"utf-8"}, charsets) << "every page is decoded into UTF-8";
  EXPECT_TRUE(elementsByTag(merged.html(), "script").empty());
  // The book's title is the first page's, or the part of it that the
  // manual repeats on every page; that part leaves the contents' entries.
  const std::string title = titleOf(merged);
  ASSERT_FALSE(title.empty());
  EXPECT_NE(std::string::npos, titleOf(firstPage).find(title)) << title;
  if (title == titleOf(firstPage)) return;
  for (Element toc : elementsByClass(merged.body(), "pagequilt-toc")) {
    for (Element entry : elementsByTag(toc, "a")) {
      const std::string text = textOf(entry);
      EXPECT_FALSE(text.empty());
      EXPECT_TRUE(text == title || text.find(title) == std::string::npos) << text;
    }
  }
}

// The body's element children are the page sections, behind a table of
// contents where there is one.
void expectBodyIsTheSections(const HtmlDocument& merged) {
  std::vector<Element> children = childElements(merged.body());
  if (!children.empty() && tagName(children.front()) == "nav" &&
      hasClass(children.front(), "pagequilt-toc")) {
    children.erase(children.begin());
  }
  for (Element child : children) {
    EXPECT_TRUE(tagName(child) == "section" && hasClass(child, "pagequilt-page"))
        << "in the body: " << describe(child);
  }
  EXPECT_EQ(children.size(), pageSections(merged).size());
}

void expectSectionsFollowTheChain(const std::vector<PageSection>& sections,
                                  const std::vector<ExpectedPage>& expected) {
  std::vector<std::string> sources, anchors, expectedSources, expectedAnchors;
  for (const PageSection& section : sections) {
    sources.push_back(section.source);
    anchors.push_back(section.id);
  }
  for (const ExpectedPage& page : expected) {
    expectedSources.push_back(page.source);
    expectedAnchors.push_back(page.anchor);
  }
  EXPECT_EQ(expectedSources, sources);
  EXPECT_EQ(expectedAnchors, anchors);
}

void expectContentKept(const PageSection& section, const PageContent& content) {
  const std::vector<std::string> headings = headingTexts(section.element);
  EXPECT_TRUE(inOrderWithin(content.headings, headings))
      << "headings of the page:" << joined(content.headings)
      << "\n  in its section:" << joined(headings);
  const std::vector<std::string> pres = preTexts(section.element);
  EXPECT_TRUE(inOrderWithin(content.pres, pres))
      << "<pre> of the page:" << joined(content.pres) << "\n  in its section:" << joined(pres);
  EXPECT_EQ(content.pictures, elementsByTag(section.element, "img").size());
}

// Pages fetched ahead are fetched once all the same.
void expectEachFetchedOnce(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  const auto repeated = std::adjacent_find(paths.begin(), paths.end());
  EXPECT_EQ(paths.end(), repeated) << *repeated << " was fetched more than once";
}

using BookRun = std::tuple<Manual, bool>;  // the manual, and whether it is fetched over HTTP

class BookManualTest : public ::testing::TestWithParam<BookRun> {};

// Inside the book every link names an element, no id repeats, and every
// picture and stylesheet is a file beside the book or on the test server.
void expectEveryReferenceLeadsSomewhere(const HtmlDocument& merged, const std::string& outDir,
                                        const HttpServer* server) {
  const std::vector<std::string> idList = ids(merged);
  const std::set<std::string> idSet(idList.begin(), idList.end());
  EXPECT_EQ(idList.size(), idSet.size()) << "an id repeats";
  for (const Link& link : links(merged.body())) {
    const std::string href = link.href.value_or("");
    if (href.starts_with("#")) {
      EXPECT_TRUE(idSet.contains(href.substr(1))) << href << " names no element";
    } else if (server != nullptr) {
      EXPECT_FALSE(href.starts_with(".")) << href << " is relative in a book of remote pages";
    }
  }
  auto resolves = [&](const std::string& reference) {
    if (server != nullptr) return reference.starts_with(server->url(""));
    return std::filesystem::exists(std::filesystem::path(outDir) / percentDecode(reference));
  };
  for (Element picture : elementsByTag(merged.body(), "img")) {
    const std::string src = attribute(picture, "src").value_or("");
    EXPECT_TRUE(resolves(src)) << src;
  }
  for (Element sheet : elementsByTag(merged.head(), "link")) {
    const std::string href = attribute(sheet, "href").value_or("");
    EXPECT_TRUE(resolves(href)) << href;
  }
}

TEST_P(BookManualTest, MergesEveryPageOfTheChainAndOnlyItsContent) {
  const auto& [manual, remote] = GetParam();
  HttpServer server(manualRoot(manual));
  ScopedTempDir work;
  const std::string start =
      remote ? server.url(manual.chain.front()) : pagePath(manual, manual.chain.front());
  const ToolRun run = runTool(work.path(), {"--book", start});

  ASSERT_EQ(0, run.exitStatus) << run.out << run.err;
  EXPECT_EQ("", run.err);
  expectProgressAndSummary(run.out, manual.chain.size(), manual.unlisted);
  EXPECT_FALSE(exists(work / "tmp"));
  if (remote) expectEachFetchedOnce(server.requestedPaths());

  const HtmlDocument merged = HtmlDocument::fromFile(work / "out/out.html");
  const HtmlDocument firstPage = readPage(pagePath(manual, manual.chain.front()));
  expectDocumentFrame(merged, firstPage);
  expectBodyIsTheSections(merged);
  const std::vector<PageSection> sections = pageSections(merged);
  expectSectionsFollowTheChain(sections, expectedPages(manual, remote ? &server : nullptr));
  ASSERT_EQ(manual.chain.size(), sections.size());

  for (size_t i = 0; i < sections.size(); ++i) {
    SCOPED_TRACE("section of " + manual.chain[i]);
    const HtmlDocument page = readPage(pagePath(manual, manual.chain[i]));
    expectContentKept(sections[i], contentOf(page, manual.content));
    EXPECT_EQ(std::vector<std::string>{}, navigationLeft(sections[i].element));
    EXPECT_EQ("", seamBalanceError(merged.bytes(), sections[i].offset));
  }
  expectEveryReferenceLeadsSomewhere(merged, work / "out", remote ? &server : nullptr);
}

INSTANTIATE_TEST_SUITE_P(, BookManualTest,
                         ::testing::Combine(::testing::ValuesIn(kManuals), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).testName) +
                                  (std::get<1>(info.param) ? "Remote" : "Local");
                         });

}  // namespace
}  // namespace pagequilt::test
