/*
 * Runs small sets of page titles through PageTitles and checks the entry titles and the manual's
 * title that come out. A cut depends on how many of the titles added so far share a part, so each
 * set is added in full before its results are read. A separate test covers the length limit.
 */
#include "book/toc/page_titles.h"

#include <gtest/gtest.h>

namespace pagequilt::book {
namespace {

// The entries match the titles index by index; manual is empty when no part is repeated often
// enough.
struct TitlesCase {
  const char* name;
  std::vector<std::string> titles;
  std::vector<std::string> entries;
  std::optional<std::string> manual;
};

TEST(PageTitlesTest, TheManualsRepeatedPartLeavesTheEntries) {
  // A part must be on more than half the titles and on at least two. " - Orchard Notes" is on 2 of
  // 3, and 4 > 3, so it goes; " - X" is on 2 of 4, and 4 > 4 fails, so it stays.
  const TitlesCase cases[] = {
      {"Sphinx",
       {"Teapot — Teapot 1.2 documentation", "Usage — Teapot 1.2 documentation",
        "A — B — Teapot 1.2 documentation"},
       {"Teapot", "Usage", "A — B"},
       "Teapot 1.2 documentation"},
      {"MkDocs, its start page without the suffix",
       {"Orchard Notes", "Planting - Orchard Notes", "Pruning - Orchard Notes"},
       {"Orchard Notes", "Planting", "Pruning"},
       "Orchard Notes"},
      {"texinfo", {"Top (Belfry)", "Ringing (Belfry)"}, {"Top", "Ringing"}, "Belfry"},
      {"gtk-doc",
       {"Shed Manual: Shed Manual", "Pots: Shed Manual", "Tools: Shed Manual"},
       {"Shed Manual", "Pots", "Tools"},
       "Shed Manual"},
      {"a prefix",
       {"Lute: Top", "Lute: 1 Tuning", "Lute: 2 Playing"},
       {"Top", "1 Tuning", "2 Playing"},
       "Lute"},
      {"a part only half the pages have stays",
       {"A - X", "B - X", "C - Y", "D - Y"},
       {"A - X", "B - X", "C - Y", "D - Y"},
       std::nullopt},
      {"titles that are the repeated part alone stay whole",
       {"Book", "Book", "Intro: Book"},
       {"Book", "Book", "Intro: Book"},
       std::nullopt},
      {"Octave: the part holds a bracket pair of its own",
       {"Preface (GNU Octave (version 7.3.0))", "Getting Started (GNU Octave (version 7.3.0))",
        "Basic Usage (GNU Octave (version 7.3.0))"},
       {"Preface", "Getting Started", "Basic Usage"},
       "GNU Octave (version 7.3.0)"},
      {"never cut inside brackets",
       {"f (a - b) (Lib)", "g (c - d) (Lib)", "h (x) (Lib)", "Types [x: y] - Lib Manual"},
       {"f (a - b)", "g (c - d)", "h (x)", "Types [x: y] - Lib Manual"},
       "Lib"},
      {"one page", {"Intro - Book"}, {"Intro - Book"}, std::nullopt},
      {"DocBook",
       {"The Handbook", "Chapter 1. Lighting"},
       {"The Handbook", "Chapter 1. Lighting"},
       std::nullopt},
  };
  for (const TitlesCase& c : cases) {
    SCOPED_TRACE(c.name);
    PageTitles titles;
    std::vector<std::size_t> numbers;
    // The result is dereferenced unchecked, so titles in the table must stay within the length
    // that add accepts.
    for (const std::string& title : c.titles) numbers.push_back(*titles.add(title));
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      EXPECT_EQ(c.entries[i], titles.entryTitle(numbers[i]));
    }
    EXPECT_EQ(c.manual, titles.manualTitle());
  }
}

TEST(PageTitlesTest, ATitleTooLongToKeepIsNotKept) {
  PageTitles titles;
  // The whole text is measured before any separator is looked for, so its 5007 bytes are refused
  // although the repeated part is short.
  EXPECT_FALSE(titles.add(std::string(5000, 'x') + " - Book").has_value());
}

}  // namespace
}  // namespace pagequilt::book
