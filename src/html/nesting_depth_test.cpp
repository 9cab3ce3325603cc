/*
 * Runs the depth estimate and the real parser on the same random markup and compares the two
 * numbers. Each round builds a short soup of tags and fragments, measures it, parses it, and walks
 * the resulting tree with an explicit stack. The check goes one way: an estimate above the parsed
 * depth passes, and one that gives up is skipped before the parser runs.
 */
#include "html/nesting_depth.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "html/document.h"

namespace pagequilt::html {
namespace {

// How deep the elements of the parsed page nest below <body>.
std::size_t parsedDepth(const Document& page) {
  std::size_t deepest = 0;
  std::vector<std::pair<Node, std::size_t>> stack = {{page.root(), 0}};
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, depth);
    for (std::size_t i = 0; i < node.childCount(); ++i) {
      if (node.child(i).isElement()) stack.emplace_back(node.child(i), depth + 1);
    }
  }
  // The root counts as 0, so a deepest element at 4 gives 3. A root without child elements leaves
  // 0, where subtracting 1 would wrap the unsigned value to its maximum.
  return deepest == 0 ? 0 : deepest - 1;
}

// Tag soup from pieces that exercise what the measure follows: tables,
// lists, formatting elements, selects, templates, SVG and MathML with their
// integration points, raw text, scripts, and comments in their odd forms.
std::string tagSoup(std::mt19937& random) {
  static const std::vector<std::string> kNames = {
      "div",      "span",     "p",         "li",
      "ul",       "table",    "tr",        "td",
      "th",       "tbody",    "caption",   "colgroup",
      "col",      "select",   "option",    "optgroup",
      "svg",      "math",     "g",         "foreignObject",
      "desc",     "title",    "mi",        "annotation-xml",
      "b",        "i",        "a",         "nobr",
      "font",     "form",     "button",    "template",
      "h1",       "h2",       "ruby",      "rt",
      "dd",       "dt",       "style",     "script",
      "textarea", "xmp",      "plaintext", "noscript",
      "iframe",   "noframes", "frameset",  "input",
      "br",       "hr",       "img",       "object",
      "head",     "body",     "html",      "mtext"};
  static const std::vector<std::string> kPieces = {
      "x",  " ", "<!--", "-->",          "<!-->",     "--!>", "<![CDATA[", "]]>", "<!", ">",
      "\"", "'", "/>",   "<!--<script>", "</script>", "<",    "</",        "<?",  "=",  "-"};
  std::string soup;
  // Between 8 and 47 pieces.
  const int length = 8 + static_cast<int>(random() % 40);
  for (int i = 0; i < length; ++i) {
    // Of the ten values, 0 to 4 give a start tag, 5 to 7 an end tag, and 8 or 9 a loose piece.
    // Start tags outnumber end tags, so elements tend to stay open and nest.
    const unsigned pick = random() % 10;
    const std::string& name = kNames[random() % kNames.size()];
    if (pick < 5) {
      // An encoding of text/html turns annotation-xml into an HTML integration point, where the
      // parser leaves the MathML rules; on the other elements it is a plain attribute.
      soup += "<" + name + (random() % 8 == 0 ? " encoding=text/html" : "") + ">";
    } else if (pick < 8) {
      soup += "</" + name + ">";
    } else {
      soup += kPieces[random() % kPieces.size()];
    }
  }
  return soup;
}

TEST(NestingDepthTest, NeverBelowTheParsersDepth) {
  // The fixed seed replays the same soups on every run, so a failure can be reproduced.
  std::mt19937 random(20261215);
  int failures = 0;
  // EXPECT_GE lets the loop go on after a failure, so the count ends it after eight printed soups.
  for (int round = 0; round < 30000 && failures < 8; ++round) {
    const std::string soup = tagSoup(random);
    const std::size_t measured = estimateNestingDepth(soup, kMaxNestingDepth);
    if (measured == kUnmeasurable) continue;
    auto parsed = parse(soup);
    ASSERT_TRUE(std::holds_alternative<Document>(parsed)) << soup;
    const std::size_t depth = parsedDepth(std::get<Document>(parsed));
    EXPECT_GE(measured, depth) << soup;
    failures += measured < depth;
  }
}

}  // namespace
}  // namespace pagequilt::html
