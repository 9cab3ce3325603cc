// How deep a page's elements can nest, measured before the parser sees it,
// since the parser's work grows with the square of the depth. The measure
// reads the markup as the tokenizer does (html/markup: comments in all their
// forms, raw text and scripts only in HTML content, CDATA only in SVG and
// MathML, plaintext) and keeps a stack of the elements that may be open,
// following the tree construction rules where they close elements. Where it
// cannot tell whether the parser closed an element, the element stays
// counted and no later tag may close it ("soft"), so the measure may exceed
// the parser's depth but is built never to fall short of it; a random-markup
// test holds it to the parser. Where even how the tokenizer reads what
// follows is in doubt (raw text after a <frameset> or among a template's columns, after a
// table part or formatting element misplaced inside SVG or MathML), it gives
// up with kUnmeasurable.
#pragma once

#include <cstddef>
#include <limits>
#include <string_view>

namespace pagequilt::html {

inline constexpr std::size_t kUnmeasurable = std::numeric_limits<std::size_t>::max();

// An upper bound of the nesting of the elements below <body>, or a number
// above `limit` as soon as the bound passes it (the measure then stops), or
// kUnmeasurable. Takes time linear in the text for a fixed limit.
std::size_t estimateNestingDepth(std::string_view source, std::size_t limit);

}  // namespace pagequilt::html
