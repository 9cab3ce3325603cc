/*
 * Checks which neighbour links and which base are read out of small pages written inline as HTML.
 * Each test parses a source and compares what the candidate functions return, either the first
 * entry or the whole list, so the order of kinds is checked along with the matching. The href
 * values are compared as written in the page, while the base tests compare resolved addresses.
 */
#include "book/order/next_page.h"

#include <gtest/gtest.h>

namespace pagequilt::book {
namespace {

// std::get throws if parsing gave no Document, so a bad source ends the test rather than passing
// as a page without links.
html::Document parsed(const std::string& source) {
  return std::move(std::get<html::Document>(html::parse(source)));
}

// The navigation that common documentation generators write, and what each
// names as the following page first.
TEST(NextPageTest, FindsTheFollowingPageOfEachGenerator) {
  struct Case {
    const char* what;
    const char* page;
    const char* expected;
  } cases[] = {
      {"link element in the head", "<head><link rel=\"Start Next\" href=\"b.html\"></head>",
       "b.html"},
      {"texinfo", "Next: <a href=\"Overview.html\" accesskey=\"n\" rel=\"next\">Overview</a>",
       "Overview.html"},
      {"graphical DocBook",
       "<a accesskey=\"n\" href=\"ch02.html\"><img src=\"next.png\" alt=\"Next\"></a>",
       "ch02.html"},
      {"accesskey before a text link",
       "<a href=\"t.html\">Next</a><a accesskey=\"N\" href=\"k.html\">&gt;</a>", "k.html"},
      {"texi2html", "[<a href=\"x.html\" title=\"Next section in reading order\"> &gt; </a>]",
       "x.html"},
      {"picture alone in the link", "<a href=\"p.html\"> <img alt=\" next &raquo;\"> </a>",
       "p.html"},
      {"text with a trailing colon",
       "<area href=\"q.html\" alt=\"\"><a href=\"n.html\"> NEXT: </a>", "n.html"},
      {"comment inside the label", "<a href=\"c.html\"><!-- arrow -->Next</a>", "c.html"},
      {"title that only starts with next", "<a href=\"no.html\" title=\"Nextcloud\">x</a>", ""},
      {"the default rule last", "<a href=\"prev.html\">prev</a> <a href=\"d.html\">next</a>",
       "d.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty list is compared as "", which is how the "Nextcloud" case says that no candidate
    // may be found.
    const std::vector<std::string> found = nextPageCandidates(parsed(c.page));
    EXPECT_EQ(c.expected, found.empty() ? "" : found.front());
  }
}

// The visible links first, the head's metadata after them.
TEST(NextPageTest, DeclaredCandidatesComeInOrderOfKind) {
  const html::Document page = parsed(
      "<a href=\"label.html\">Next</a><a accesskey=n href=\"key.html\">x</a>"
      "<a rel=next href=\"rel.html\">x</a><link rel=next href=\"link.html\">");
  // Duplicates stay in the list: label.html comes third as a labelled link and again at the end
  // from the rule.
  EXPECT_EQ(
      (std::vector<std::string>{"rel.html", "key.html", "label.html", "link.html", "label.html"}),
      nextPageCandidates(page))
      << "the last one from the \"next\" link rule";
}

// Here the head's link leads, unlike for the next page. "Upper" is left out because a label must
// equal the word, while the title "Up: Chapter 1" counts because a colon, not a letter, follows
// "Up".
TEST(NextPageTest, ThePageAboveIsNamedLikeTheNextOne) {
  const html::Document page = parsed(
      "<a href=\"label.html\">Up</a><a accesskey=U href=\"key.html\">x</a>"
      "<a rel=up href=\"rel.html\">x</a><link rel=up href=\"link.html\">"
      "<a title=\"Up: Chapter 1\" href=\"title.html\">^</a><a href=\"upper.html\">Upper</a>"
      "<a rel=next accesskey=n href=\"next.html\">Next</a>");
  EXPECT_EQ(
      (std::vector<std::string>{"link.html", "rel.html", "key.html", "label.html", "title.html"}),
      parentPageCandidates(page));
}

TEST(NextPageTest, BaseElementMovesTheBase) {
  EXPECT_EQ("http://h/docs/",
            baseUri(parsed("<base href=\"/docs/\"><base href=\"/no/\">"), "http://h/a/b.html"));
  // A base element without href gives no base, so the page's own address comes back unchanged.
  EXPECT_EQ("http://h/a/b.html", baseUri(parsed("<base target=\"_top\">"), "http://h/a/b.html"));
  // Only a local page may move its base to local files.
  const auto local = parsed("<base href=\"file:///etc/\">");
  EXPECT_EQ("http://h/a/b.html", baseUri(local, "http://h/a/b.html"));
  EXPECT_EQ("file:///etc/", baseUri(local, "file:///d/a.html"));
}

}  // namespace
}  // namespace pagequilt::book
