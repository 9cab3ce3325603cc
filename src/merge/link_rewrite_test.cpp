/*
 * Feeds small page bodies to rewriteLinks and compares the whole output with text written out by
 * hand, so the bytes around a link are pinned as firmly as its target. The rows share no state,
 * since each call scans its own body from the start. Boost.Regex is not run here; the expected
 * strings state the outcome directly.
 */
#include "merge/link_rewrite.h"

#include <gtest/gtest.h>

namespace pagequilt {
namespace {

struct RewriteCase {
  // Printed with a failure to tell which row broke.
  const char* what;
  std::string body;
  // Equal to the body in rows where no target qualifies.
  std::string result;
};

// Three rows show how the kept part is found. In "p.html#a#b" the last forbidden character is the
// "#" at 8, so only "b" stays. In "cgi?x/p.html" it is the "?" at 3; the slash at 5 lies after it,
// so "p.html" stays. In "p.html?q=1" no slash follows the "?", so the link is left alone.
// "httpd.html" is exempt because only the first four letters are compared with "http".
const RewriteCase kRewriteCases[] = {
    // Typical links.
    {"page", "<a href=\"page2.html\">Chapter 2</a>", "<a href=\"#page2.html\">Chapter 2</a>"},
    {"directory kept", "<a href=\"dir/page2.html\">Chapter 2</a>",
     "<a href=\"#dir/page2.html\">Chapter 2</a>"},
    {"fragment", "<a href=\"page2.html#sec3\">Section 3</a>", "<a href=\"#sec3\">Section 3</a>"},
    {"directory and fragment", "<a href=\"dir/page2.html#sec3\">Section 3</a>",
     "<a href=\"#sec3\">Section 3</a>"},
    {"parent directory", "<a href=\"../index.html\">Contents</a>",
     "<a href=\"#../index.html\">Contents</a>"},
    {"ftp is not exempt", "<a href=\"ftp://host/file\">File</a>",
     "<a href=\"#ftp://host/file\">File</a>"},
    {"attributes and a blank end tag",
     "<a class=\"x\" href=\"page2.html\" title=\"t\">Chapter 2</a >",
     "<a class=\"x\" href=\"#page2.html\" title=\"t\">Chapter 2</a >"},
    {"upper case", "<A HREF=\"page2.html\">Two</A>", "<A HREF=\"#page2.html\">Two</A>"},
    {"two links", "<a href=\"page2.html\">Two</a><a href=\"page3.html\">Three</a>",
     "<a href=\"#page2.html\">Two</a><a href=\"#page3.html\">Three</a>"},

    // Exempt targets.
    {"http", "<a href=\"http://host/p.html\">P</a>", "<a href=\"http://host/p.html\">P</a>"},
    {"https", "<a href=\"https://host/\">P</a>", "<a href=\"https://host/\">P</a>"},
    {"HTTP", "<a href=\"HTTP://HOST/\">P</a>", "<a href=\"HTTP://HOST/\">P</a>"},
    {"mailto", "<a href=\"mailto:a@b\">M</a>", "<a href=\"mailto:a@b\">M</a>"},
    {"relative name beginning with http", "<a href=\"httpd.html\">D</a>",
     "<a href=\"httpd.html\">D</a>"},
    {"absolute then relative", "<a href=\"http://host/\">B</a> and <a href=\"page3.html\">C</a>",
     "<a href=\"http://host/\">B</a> and <a href=\"#page3.html\">C</a>"},

    // Other tags, line breaks and end tags.
    {"tag beginning with a", "<abbr title=\"x\">y</abbr> <a href=\"page2.html\">Two</a>",
     "<abbr title=\"x\">y</abbr> <a href=\"#page2.html\">Two</a>"},
    {"line break before href", "<a\nhref=\"page2.html\">Two</a>",
     "<a\nhref=\"#page2.html\">Two</a>"},
    {"line break in the link text", "<a href=\"p.html\">One\nTwo</a>",
     "<a href=\"#p.html\">One\nTwo</a>"},
    {"line break in the end tag", "<a href=\"p.html\">P</a\n>", "<a href=\"#p.html\">P</a\n>"},

    // Links that cannot match at their own target stay unchanged ...
    {"in-page link", "<a href=\"#top\">T</a>", "<a href=\"#top\">T</a>"},
    {"query only", "<a href=\"?q=1\">Q</a>", "<a href=\"?q=1\">Q</a>"},
    {"empty target", "<a href=\"\">E</a>", "<a href=\"\">E</a>"},
    {"query in the target", "<a href=\"p.html?q=1\">Q</a>", "<a href=\"p.html?q=1\">Q</a>"},
    {"fragment mark at the end", "<a href=\"p.html#\">F</a>", "<a href=\"p.html#\">F</a>"},
    {"empty link text", "<a href=\"p.html\"></a>", "<a href=\"p.html\"></a>"},
    {"markup in the link text", "<a href=\"p.html\"><b>B</b></a>",
     "<a href=\"p.html\"><b>B</b></a>"},
    {"no end tag", "<a href=\"p.html\">P", "<a href=\"p.html\">P"},
    {"unclosed target", "<a href=\"p.html>P</a>", "<a href=\"p.html>P</a>"},
    {"no links", "plain <b>text</b>\n", "plain <b>text</b>\n"},
    {"empty body", "", ""},
    // ... and hold no later text back from the links after them.
    {"in-page link before a page link", "<a href=\"#top\">T</a> <a href=\"p2.html\">P</a>",
     "<a href=\"#top\">T</a> <a href=\"#p2.html\">P</a>"},
    {"picture link before a page link",
     "<a href=\"big.png\"><img src=\"small.png\"></a>\n<p>Text</p>\n<a href=\"p2.html\">P</a>",
     "<a href=\"big.png\"><img src=\"small.png\"></a>\n<p>Text</p>\n<a href=\"#p2.html\">P</a>"},

    // The skips choose the kept part of the target.
    {"last fragment wins", "<a href=\"p.html#a#b\">F</a>", "<a href=\"#b\">F</a>"},
    {"query before the last slash", "<a href=\"cgi?x/p.html\">Q</a>", "<a href=\"#p.html\">Q</a>"},
    {"trailing slash", "<a href=\"dir/\">D</a>", "<a href=\"#dir/\">D</a>"},
};

// Where an unusable link comes before a usable one, the match still opens at the first "<a" and
// runs on to the later target. Everything up to that target is copied as it stands, which is why
// "#top" and the picture link come through unchanged while "p2.html" gains its "#".
TEST(RewriteLinksTest, RewritesAsThePageLinkPatternSays) {
  for (const RewriteCase& c : kRewriteCases) {
    // All rows share one assertion, so without the trace a failure would not name its row.
    SCOPED_TRACE(c.what);
    // A mismatch does not end the loop, so one run reports every failing row.
    EXPECT_EQ(c.result, rewriteLinks(c.body));
  }
}

}  // namespace
}  // namespace pagequilt
