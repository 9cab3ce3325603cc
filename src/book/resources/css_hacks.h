// A stylesheet made fit for an e-book: what EPUB forbids, what no browser
// applies, and what the reference validator's CSS parser (epubcheck 4.2)
// cannot read or rejects is dropped or written in a form it reads, with
// the same meaning wherever one exists. Every other byte stays as it was.
//
// - Declarations: old browsers' property hacks ("*zoom: 1", "_height: 1px",
//   "// note" lines, anything else whose name is not an identifier), stray
//   ";", declarations with an empty value, rules nested inside a declaration
//   block (CSS nesting, which neither older readers nor the validator read),
//   and the properties EPUB leaves to the markup (direction, unicode-bidi)
//   are dropped. A custom property with an empty value ("--x: ;", valid and
//   meaningful) gets "var(--pagequilt-empty,)", which stands for the same
//   nothing.
// - font-size: the CSS-wide keywords the validator rejects become what they
//   stand for: "initial" the initial value "medium"; "unset" (font-size is
//   inherited), "revert" and "revert-layer" "inherit" (what the last two
//   come to on every element but those the reader itself sizes, such as
//   headings).
// - font: a size in the shorthand that the validator rejects there although
//   font-size takes it ("1rem", "calc(...)", "var(...)") moves to a
//   font-size declaration right after the shorthand, which keeps "medium" in
//   its place: the same cascade, since the later declaration of the pair
//   wins.
// - Selectors: the validator reads Selectors Level 3 only; a selector it
//   cannot read (":is()", ":where()", ":has(> p)", ":not(a.b)", an
//   attribute selector with a case flag, "&") is dropped from its rule's
//   list, and the rule with it when none is left.
#pragma once

#include <string>
#include <string_view>

namespace pagequilt::book {

// A whole stylesheet, as above.
std::string epubStylesheet(std::string_view css);

// The declarations of a style attribute, as above.
std::string epubDeclarations(std::string_view declarations);

}  // namespace pagequilt::book
