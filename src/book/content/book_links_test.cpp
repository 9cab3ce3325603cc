/*
 * Checks links from href to settled text, and the rewriting of references in CSS. TestBook joins
 * the pages, the book's directory and the links, and is itself the resolver that settles link
 * markers. The link tests first begin pages and claim ids, then turn hrefs into markers, and
 * settle them once the pages they need are known. The CSS tests need no book: they pass small
 * resolvers to rewriteCssUrls().
 */
#include "book/content/book_links.h"

#include <gtest/gtest.h>

#include "book/markers.h"
#include "book/resources/css_urls.h"

namespace pagequilt::book {
namespace {

std::string recordPath() { return ::testing::TempDir() + "book-links-test"; }

// The pages, names and links of a book whose directory is `directory`.
struct TestBook : MarkerResolver {
  // The parameter hides the member of the same name, so this-> is needed: BookLinks keeps a
  // reference, and the parameter is gone once the constructor returns.
  explicit TestBook(const std::string& directory)
      : directory(directory), links(pages, this->directory, recordPath()) {}
  void resolve(MarkerKind kind, std::size_t index, std::string& out) override {
    // Markers of other kinds settle to nothing.
    if (kind == MarkerKind::kLink) links.settle(index, out);
  }
  // The href's marker as it would stand in an attribute, or "kept" when linkValue() leaves the
  // href alone.
  std::string value(std::string_view href, const std::string& base) {
    std::string out;
    if (const std::optional<Value> value = links.linkValue(href, base)) {
      value->writeInAttribute(out);
    } else {
      out = "kept";
    }
    return out;
  }
  std::string settled(const std::string& text) {
    std::string out;
    // settleMarkers() returns how much it used; anything short of the whole text would mean a
    // marker was left cut at the end.
    EXPECT_EQ(text.size(), settleMarkers(text, out, *this));
    return out;
  }

  // Members are built in this order, and links takes references to the two before it.
  BookPages pages;
  BookDirectory directory;
  BookLinks links;
};

// Two remote pages of a book, linked every way a page links.
TEST(BookLinksTest, LinksLeadWhereTheyLed) {
  TestBook book("/home/u/work/out");
  BookPages& links = book.pages;
  const std::string base = "http://h/doc/a.html";
  EXPECT_EQ("a.html", links.beginPage("http://h/doc/a.html", "a.html"));
  EXPECT_EQ("top", links.claimId("top"));
  EXPECT_EQ("top-2", links.claimId("top")) << "repeated within the page";
  EXPECT_EQ("sec", links.claimId("sec"));
  struct Case {
    const char* href;
    const char* expected;
  } cases[] = {
      {"b.html", "#b.html"},
      {"B.html", "http://h/doc/B.html"},
      {"b.html#sec", "#sec-2"},
      {"b.html#none", "#b.html"},
      {"http://H/doc/./b.html", "#b.html"},
      {"#top", "#top"},
      {"#", "#a.html"},
      {"", "#a.html"},
      {"?x", "http://h/doc/a.html?x"},
      {"../other.html#p", "http://h/other.html#p"},
      {"//elsewhere.org/p", "http://elsewhere.org/p"},
      {"https://elsewhere.org/q?a=1&b=2", "https://elsewhere.org/q?a=1&amp;b=2"},
      {"a%20b.html", "http://h/doc/a%20b.html"},
  };
  std::vector<std::string> values;
  // The markers are made while a.html is the only page, so the links to b.html are recorded before
  // that page begins.
  for (const Case& c : cases) values.push_back(book.value(c.href, base));
  for (const char* kept : {"mailto:x@y", "javascript:go()", "data:text/plain,x", "ftp://h/f"}) {
    EXPECT_EQ("kept", book.value(kept, base)) << kept;
  }
  EXPECT_EQ("b.html", links.beginPage("http://h/doc/b.html", "b.html"));
  // Because a.html took "sec" first, b.html's own becomes "sec-2", and the link b.html#sec has to
  // follow that name.
  EXPECT_EQ("sec-2", links.claimId("sec")) << "an id of an earlier page";
  // A third page wants an anchor already given out. Links to a.html must still reach "#a.html",
  // not "#a.html-2".
  EXPECT_EQ("a.html-2", links.beginPage("http://h/doc/c.html", "a.html"));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].href);
    EXPECT_EQ(cases[i].expected, book.settled(values[i]));
  }
}

TEST(BookLinksTest, RepeatedNamesTakeTheFirstFreeSuffixAndLinksFollowThem) {
  TestBook book("/out");
  BookPages& links = book.pages;
  links.beginPage("http://h/a.html", "a.html");
  EXPECT_EQ("x", links.claimId("x"));
  // Taking "x-2" here makes the search for the next "x" start at a suffix that is in use.
  EXPECT_EQ("x-2", links.claimId("x-2")) << "a page's own id that looks like a renamed one";
  std::vector<std::string> markers;
  for (int page = 1; page <= 3; ++page) {
    const std::string uri = "http://h/p" + std::to_string(page) + ".html";
    links.beginPage(uri, "p.html");
    // On page 1 the search tries 2, finds it taken and gives 3. It then resumes at 4, so pages 2
    // and 3 get "x-4" and "x-5".
    EXPECT_EQ("x-" + std::to_string(page + 2), links.claimId("x"));
    markers.push_back(book.value(uri + "#x", uri));
  }
  // The three pages above took "p.html", "p.html-2" and "p.html-3".
  EXPECT_EQ("p.html-4", links.beginPage("http://h/p4.html", "p.html"));
  EXPECT_EQ("#x-3#x-4#x-5", book.settled(markers[0] + markers[1] + markers[2]));
  EXPECT_EQ("#x-4", book.settled(markers[1])) << "settled again, out of order";
}

TEST(BookLinksTest, LocalFilesOutsideTheBookArePathsFromItsDirectory) {
  TestBook book("/home/u/work/out");
  book.pages.beginPage("file:/home/u/docs/a.html", "a.html");
  const std::string base = "file:///home/u/docs/a.html";
  // From /home/u/work/out, two steps up reach /home/u, and docs/ leads down from there. The %20
  // stays encoded.
  EXPECT_EQ("../../docs/pic%20one.png",
            book.directory.resourceLocation("pic%20one.png", base).value_or(""));
  EXPECT_EQ("http://h/x.png", book.directory.resourceLocation("http://h/x.png", base).value_or(""));
  EXPECT_FALSE(book.directory.resourceLocation("data:image/png;base64,AA", base));
  // No page of the book answers this link, so it settles to a path, with its fragment still
  // attached.
  EXPECT_EQ("../../docs/dl/file.zip#x", book.settled(book.value("dl/file.zip#x", base)));
}

TEST(BookLinksTest, MarkersSurviveBeingCutAndPageBytesStayAsTheyWere) {
  TestBook book("/out");
  book.pages.beginPage("http://h/a.html", "a.html");
  const std::string marker = book.value("a.html", "http://h/a.html");
  std::string text = "x";
  appendEscapingMarkers(text, "\x01y");
  text += marker + "z";
  std::string out;
  // The text ends in the marker byte, "L0;" and "z", so leaving out three bytes stops just after
  // the "L".
  const std::size_t cut = text.size() - 3;  // inside the marker
  const std::size_t used = settleMarkers(std::string_view(text).substr(0, cut), out, book);
  // The second call starts at used, not at cut, so it sees the marker whole.
  settleMarkers(std::string_view(text).substr(used), out, book);
  EXPECT_EQ("x\x01y#a.htmlz", out);
}

// The values go in as plain text and come out as CSS strings.
TEST(CssUrlsTest, ReferencesAreResolvedAndWrittenAsCssStrings) {
  const auto resolve = [](std::string_view url) -> std::optional<Value> {
    // No answer leaves the reference as written, which the url(data:x) case shows.
    if (url.starts_with("data:")) return std::nullopt;
    // The added "&" must come out bare, since a CSS string needs no HTML escaping.
    return Value("R/" + std::string(url) + "&");
  };
  // An unquoted URL gets double quotes, while a quoted one keeps its own kind. The last case holds
  // both quotes and an end tag, and each must be escaped inside the new string.
  EXPECT_EQ(
      "a{background:url(\"R/x.png&\")} b{src:URL('R/f.woff&')} @import \"R/s.css&\";"
      " c{x:url(data:x)} d{x:url(\"R/it\\'s\\\"\\3c /style>&\")}",
      rewriteCssUrls("a{background:url(x.png)} b{src:URL('f.woff')} @import \"s.css\";"
                     " c{x:url(data:x)} d{x:url(it's\"</style>)}",
                     resolve));
}

// A url() function that the second resolver answers is replaced whole; the
// others go the usual way.
TEST(CssUrlsTest, AFunctionCanBeReplacedWhole) {
  const auto resolve = [](std::string_view url) {
    return std::optional<Value>(Value("R/" + std::string(url)));
  };
  const auto whole = [](std::string_view url) -> std::optional<Value> {
    // Only URLs that begin with "p" are replaced whole; for the others the first resolver is
    // asked.
    if (!url.starts_with("p")) return std::nullopt;
    return Value("var(--" + std::string(url) + ")");
  };
  // The @import of "p.css" begins with "p" too, but it is a bare string and not a url() function,
  // so it becomes "R/p.css". The unclosed url(p3 at the end stays as written.
  EXPECT_EQ(
      "a{b:var(--p.png) no-repeat} c{d:var(--p2)} e{f:url(\"R/x.png\")} "
      "@import \"R/p.css\"; g{h:url(p3",
      rewriteCssUrls("a{b:url( p.png ) no-repeat} c{d:URL('p2' )} e{f:url(x.png)} "
                     "@import \"p.css\"; g{h:url(p3",
                     resolve, whole));
}

}  // namespace
}  // namespace pagequilt::book
