// Runs findNextLink and rewriteLinks against Boost.Regex applying the patterns
// themselves, on many small random texts built from HTML-like pieces.
#include <gtest/gtest.h>

#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "merge/link_rewrite.h"
#include "merge/next_link.h"
#include "support/link_oracle.h"

namespace pagequilt {
namespace {

using std::string_view_literals::operator""sv;
using test::boostNextLink;
using test::boostRewrite;
using test::printable;

constexpr int kCases = 100000;
constexpr int kMaxPieces = 32;
constexpr unsigned kSeed = 20240517;

// Tags, attributes, targets, link texts and the characters the patterns treat
// specially. (A literal ending in a line break would make the formatter put
// every piece on a line of its own.)
// clang-format off
const std::string_view kPieces[] = {
    "<a href=\"", "<A HREF=\"", "<a class=\"x\" href=\"", "href=\"", "HREF=\"", "<a", "<a ",
    "<abbr title=\"t\">", "\"", "'", ">", "<", "</a>", "</A>", "</a >", "</a\n>", "</a>>", "</a",
    "<b>", "</b>", "<img src=\"n.png\">", "<hr>", "p2.html", "page.html", "x", "T", "#", "#top",
    "#frag", "dir/", "../", "/", "cgi?x/", "http://h/", "HTTP://H/", "https://", "mailto:a@b",
    "httpd.html", "ftp://h/f", "next", "Next", "NEXT", " next ", "next page", "Next &gt;", "nex",
    "t", "prev", ">next</a>", "> Next </A >", " ", "\n", "\r\n", "?", "(", ")", "!", "=", "\xE9",
    "\xC9", "\0"sv, "<a href=\"p2.html\">next</a>", "<a href=\"dir/p.html#s\">S</a>",
    "<a href=\"#top\">T</a>", "<a href=\"q.html\">Q</a>",
};
// clang-format on

class RandomTexts {
 public:
  RandomTexts() : random_(kSeed) {}

  std::string next() {
    std::uniform_int_distribution<int> count(1, kMaxPieces);
    std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
    std::string text;
    for (int n = count(random_); n > 0; --n) text += kPieces[piece(random_)];
    return text;
  }

 private:
  std::mt19937 random_;
};

struct Tally {
  int compared = 0;
  int changed = 0;  // cases where the pattern matched at all
  int skipped = 0;  // cases where Boost threw
  int mismatches = 0;
};

void report(const char* what, const Tally& tally) {
  std::cout << "[ differential ] " << what << ": " << tally.compared << " compared, "
            << tally.changed << " matched, " << tally.skipped << " skipped (Boost threw)\n";
  EXPECT_GT(tally.changed, tally.compared / 10) << "the pieces rarely form links";
  EXPECT_LT(tally.skipped, kCases / 100);
}

// Enough failures to see a pattern, not a flood.
constexpr int kMaxReportedMismatches = 10;

TEST(LinksDifferentialTest, NextLinkAgreesWithBoost) {
  RandomTexts texts;
  Tally tally;
  for (int i = 0; i < kCases && tally.mismatches < kMaxReportedMismatches; ++i) {
    std::string text = texts.next();
    std::optional<std::string> expected;
    if (!boostNextLink(text, &expected)) {
      ++tally.skipped;
      continue;
    }
    ++tally.compared;
    if (expected) ++tally.changed;
    std::optional<std::string> actual = findNextLink(text);
    if (actual != expected) {
      ++tally.mismatches;
      ADD_FAILURE() << "text: " << printable(text)
                    << "\nBoost: " << (expected ? printable(*expected) : "none")
                    << "\nfindNextLink: " << (actual ? printable(*actual) : "none");
    }
  }
  report("next link", tally);
}

TEST(LinksDifferentialTest, RewriteAgreesWithBoost) {
  RandomTexts texts;
  Tally tally;
  for (int i = 0; i < kCases && tally.mismatches < kMaxReportedMismatches; ++i) {
    std::string body = texts.next();
    std::string expected;
    if (!boostRewrite(body, &expected)) {
      ++tally.skipped;
      continue;
    }
    ++tally.compared;
    if (expected != body) ++tally.changed;
    std::string actual = rewriteLinks(body);
    if (actual != expected) {
      ++tally.mismatches;
      ADD_FAILURE() << "body: " << printable(body) << "\nBoost:        " << printable(expected)
                    << "\nrewriteLinks: " << printable(actual);
    }
  }
  report("link rewrite", tally);
}

}  // namespace
}  // namespace pagequilt
