/*
 * Runs a table of stylesheets through withRenamedIdSelectors and compares the whole output, so
 * that an unwanted change fails as a missed one does. The last input mixes both: the import's
 * string stays, and the selector after its semicolon is rewritten.
 */
#include "book/resources/css_ids.h"

#include <gtest/gtest.h>

namespace pagequilt::book {
namespace {

// Id selectors also select the renamed ids' elements; nothing else changes.
TEST(CssIdsTest, IdSelectorsAlsoSelectRenamedIds) {
  const std::pair<std::string, std::string> cases[] = {
      {"#bd { float: left }", ":is(#bd,[data-pagequilt-id=\"bd\"]) { float: left }"},
      {"div#hd > p, .x #ft-2 a{}",
       "div:is(#hd,[data-pagequilt-id=\"hd\"]) > p, .x :is(#ft-2,[data-pagequilt-id=\"ft-2\"]) "
       "a{}"},
      {".a { color: #fff; background: url(#x) }", ".a { color: #fff; background: url(#x) }"},
      {"@media print { #hd { display: none } }",
       "@media print { :is(#hd,[data-pagequilt-id=\"hd\"]) { display: none } }"},
      {"@font-face { src: url(a.woff#x) } a[href=\"#bd\"] {}",
       "@font-face { src: url(a.woff#x) } a[href=\"#bd\"] {}"},
      {"/* #bd */ #a\\:b {} #1x {}", "/* #bd */ #a\\:b {} #1x {}"},
      {"@import url(\"x.css#a\"); p:not(#q) {}",
       "@import url(\"x.css#a\"); p:not(:is(#q,[data-pagequilt-id=\"q\"])) {}"},
  };
  for (const auto& [css, expected] : cases) {
    // Puts the input into a failure's message, since the cases share one assertion.
    SCOPED_TRACE(css);
    EXPECT_EQ(expected, withRenamedIdSelectors(css));
  }
}

}  // namespace
}  // namespace pagequilt::book
