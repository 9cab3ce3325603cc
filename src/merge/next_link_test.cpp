/*
 * Checks findNextLink against a table of short texts, each paired with the exact target it must
 * give or nullopt, and then against one long foot. The rows move from accepted spellings of the
 * link text, through texts and targets that must not match, to the choice among several links. One
 * loop runs them all, so covering another form takes only another row.
 */
#include "merge/next_link.h"

#include <gtest/gtest.h>

namespace pagequilt {
namespace {

struct NextLinkCase {
  const char* what;
  std::string text;
  // Nullopt stands for no link; an empty string is no possible result, since an empty target never
  // qualifies.
  std::optional<std::string> target;
};

// The last row, traced: its targets begin at 9 and 19, the second one's quote at 25 precedes the
// closer at 26, and the search back from 19 - 9 = 10 finds the "<a" at 10. Only the target at 19
// lies far enough behind it, so "y.html" wins.
const NextLinkCase kNextLinkCases[] = {
    // Accepted link texts.
    {"plain", "<a href=\"p2.html\">next</a>", "p2.html"},
    {"capitalised", "<a href=\"p2.html\">Next</a>", "p2.html"},
    {"upper case", "<A HREF=\"P2.HTML\">NEXT</A>", "P2.HTML"},
    {"blanks around the word", "<a href=\"p2.html\"> next </a>", "p2.html"},
    {"blank in the end tag", "<a href=\"p2.html\">next</a >", "p2.html"},
    {"picture before the word", "<a href=\"p2.html\"><img src=\"n.png\"> next</a>", "p2.html"},
    {"attributes and a line break in the tag",
     "<a class=\"nav\"\nhref=\"p2.html\" title=\"t\">next</a>", "p2.html"},
    {"fragment and query kept verbatim", "<a href=\"p2.html?x=1#top\">next</a>", "p2.html?x=1#top"},
    {"bytes above 127 kept", "<a href=\"\xC9t\xE9.html\">next</a>", "\xC9t\xE9.html"},
    {"text around the link", "prev | <a href=\"p2.html\">next</a> | up\n", "p2.html"},

    // Rejected link texts and targets.
    {"no link", "<p>next</p>", std::nullopt},
    {"empty text", "", std::nullopt},
    {"next page", "<a href=\"p2.html\">next page</a>", std::nullopt},
    {"next with an entity", "<a href=\"p2.html\">Next &gt;</a>", std::nullopt},
    {"line break before the word", "<a href=\"p2.html\">\nnext</a>", std::nullopt},
    {"line break after the word", "<a href=\"p2.html\">next\n</a>", std::nullopt},
    {"two blanks", "<a href=\"p2.html\">  next</a>", std::nullopt},
    {"picture alone", "<a href=\"p2.html\"><img src=\"next.png\"></a>", std::nullopt},
    {"single quotes", "<a href='p2.html'>next</a>", std::nullopt},
    {"no quotes", "<a href=p2.html>next</a>", std::nullopt},
    {"empty target", "<a href=\"\">next</a>", std::nullopt},
    {"no character between <a and href", "<ahref=\"p2.html\">next</a>", std::nullopt},
    {"unclosed target", "<a href=\"p2.html>next</a>", std::nullopt},

    // Which of several links wins.
    {"two next links: the later one", "<a href=\"a.html\">next</a> <a href=\"b.html\">next</a>",
     "b.html"},
    {"previous link before the next link",
     "<a href=\"p1.html\">prev</a> | <a href=\"p3.html\">next</a>", "p3.html"},
    {"previous link after the next link",
     "<a href=\"p3.html\">next</a> | <a href=\"p1.html\">prev</a>", "p3.html"},
    {"two hrefs in one tag: the first", "<a href=\"x.html\" href=\"y.html\">next</a>", "x.html"},
    {"an empty target reaches back to the link before",
     "<a href=\"p1.html\">prev</a><a href=\"\">next</a>", "p1.html"},
    {"an <a inside the target is a later link start", "<a href=\"x<a href=\"y.html\">next</a>",
     "y.html"},
};

TEST(NextLinkTest, FindsTheTargetTheNextLinkPatternGives) {
  for (const NextLinkCase& c : kNextLinkCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.target, findNextLink(c.text));
  }
}

// All 2000 links follow the one "next", so the closer lies near the front and the walk over
// targets stops at "s0.html", the first whose quote comes after it.
TEST(NextLinkTest, NextLinkAfterManyOrdinaryLinks) {
  std::string foot = "<hr><a href=\"p2.html\">next</a>";
  for (int i = 0; i < 2000; ++i) foot += " <a href=\"s" + std::to_string(i) + ".html\">S</a>";
  EXPECT_EQ("p2.html", findNextLink(foot));
}

}  // namespace
}  // namespace pagequilt
