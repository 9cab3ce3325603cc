// How deep a page's elements can nest, measured before the parser sees it.
// The measure reads the markup as the tokenizer does (html/markup) and keeps
// a stack of the elements that may be open, following the tree construction
// rules where they pop elements and keeping an element where it is unsure
// that the parser pops it, so the measure may exceed the depth the parser
// builds but never falls short of it. Where the way the parser reads what
// follows depends on state the measure does not track exactly (raw text in
// a <select>, markup inside SVG or MathML after misnested HTML in it), it
// gives up and answers kUnmeasurable.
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
