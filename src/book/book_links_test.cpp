/*
 * Checks the whole path of a link, from linkValue through the spill file to settle, and the names
 * that claimId and beginPage give out along the way. The tests follow the order a book needs: a
 * page begins, its ids are claimed, its links are made, and only then is anything settled. Local
 * paths, markers cut in two and references in CSS have tests of their own.
 */
#include "book/book_links.h"

#include <gtest/gtest.h>

#include "book/section_writer.h"

namespace pagequilt::book {
namespace {

std::string spillPath() { return ::testing::TempDir() + "book-links-test"; }

// Expects the whole text to be consumed, so it suits only text without a cut marker.
std::string settled(BookLinks& links, const std::string& text) {
  std::string out;
  EXPECT_EQ(text.size(), links.settle(text, out));
  return out;
}

// Two remote pages of a book, linked every way a page links.
TEST(BookLinksTest, LinksLeadWhereTheyLed) {
  BookLinks links("/home/u/work/out", spillPath());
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
  // The markers are made before b.html begins and settled after it, so the cases that lead to
  // "#b.html" and "#sec-2" show that a link can reach a page added later.
  std::vector<std::string> values;
  for (const Case& c : cases) values.push_back(links.linkValue(c.href, base).value_or("kept"));
  for (const char* kept : {"mailto:x@y", "javascript:go()", "data:text/plain,x", "ftp://h/f"}) {
    EXPECT_FALSE(links.linkValue(kept, base)) << kept;
  }
  EXPECT_EQ("b.html", links.beginPage("http://h/doc/b.html", "b.html"));
  EXPECT_EQ("sec-2", links.claimId("sec")) << "an id of an earlier page";
  // The page's identity is new and only its wanted anchor is taken, so the anchor alone is
  // renamed.
  EXPECT_EQ("a.html-2", links.beginPage("http://h/doc/c.html", "a.html"));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].href);
    EXPECT_EQ(cases[i].expected, settled(links, values[i]));
  }
}

TEST(BookLinksTest, RepeatedNamesTakeTheFirstFreeSuffixAndLinksFollowThem) {
  BookLinks links("/out", spillPath());
  links.beginPage("http://h/a.html", "a.html");
  EXPECT_EQ("x", links.claimId("x"));
  EXPECT_EQ("x-2", links.claimId("x-2")) << "a page's own id that looks like a renamed one";
  std::vector<std::string> markers;
  // The page's own "x-2" is skipped, so the three pages get x-3, x-4 and x-5. Each links to its
  // own "x" and must reach the renamed one, not the first page's.
  for (int page = 1; page <= 3; ++page) {
    const std::string uri = "http://h/p" + std::to_string(page) + ".html";
    links.beginPage(uri, "p.html");
    EXPECT_EQ("x-" + std::to_string(page + 2), links.claimId("x"));
    markers.push_back(links.linkValue(uri + "#x", uri).value());
  }
  EXPECT_EQ("p.html-4", links.beginPage("http://h/p4.html", "p.html"));
  EXPECT_EQ("#x-3#x-4#x-5", settled(links, markers[0] + markers[1] + markers[2]));
  EXPECT_EQ("#x-4", settled(links, markers[1])) << "settled again, out of order";
}

TEST(BookLinksTest, LocalFilesOutsideTheBookArePathsFromItsDirectory) {
  BookLinks links("/home/u/work/out", spillPath());
  links.beginPage("file:/home/u/docs/a.html", "a.html");
  const std::string base = "file:///home/u/docs/a.html";
  // The space is decoded for the path and encoded again in the result; two steps up lead from
  // work/out to /home/u.
  EXPECT_EQ("../../docs/pic%20one.png", links.resourceValue("pic%20one.png", base).value_or(""));
  EXPECT_EQ("http://h/x.png", links.resourceValue("http://h/x.png", base).value_or(""));
  EXPECT_FALSE(links.resourceValue("data:image/png;base64,AA", base));
  EXPECT_EQ("../../docs/dl/file.zip#x",
            settled(links, links.linkValue("dl/file.zip#x", base).value_or("")));
}

TEST(BookLinksTest, MarkersSurviveBeingCutAndPageBytesStayAsTheyWere) {
  BookLinks links("/out", spillPath());
  links.beginPage("http://h/a.html", "a.html");
  const std::string marker = links.linkValue("a.html", "http://h/a.html").value();
  const std::string text = "x" + std::string(1, kMarker) + "0y" + marker + "z";
  std::string out;
  // Leaves off the "z", the ";" and the last digit, so the first call must stop ahead of the
  // marker and the second starts at its first byte. The "0" after the earlier marker byte is
  // dropped and the byte kept.
  const std::size_t cut = text.size() - 3;  // inside the marker
  const std::size_t used = links.settle(std::string_view(text).substr(0, cut), out);
  links.settle(std::string_view(text).substr(used), out);
  EXPECT_EQ("x" + std::string(1, kMarker) + "y#a.htmlz", out);
}

TEST(BookLinksTest, CssReferencesAreResolved) {
  // Adds an escaped ampersand to each value, which must come out plain in the CSS. The unquoted
  // reference gains quotes, the quoted ones keep their own kind, and the data: one stays as
  // written.
  const auto resolve = [](std::string_view url) -> std::optional<std::string> {
    if (url.starts_with("data:")) return std::nullopt;
    return "R/" + std::string(url) + "&amp;";
  };
  EXPECT_EQ(
      "a{background:url(\"R/x.png&\")} b{src:URL('R/f.woff&')} @import \"R/s.css&\";"
      " c{x:url(data:x)}",
      rewriteCssUrls("a{background:url(x.png)} b{src:URL('f.woff')} @import \"s.css\";"
                     " c{x:url(data:x)}",
                     resolve));
}

}  // namespace
}  // namespace pagequilt::book
