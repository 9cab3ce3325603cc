// Markup read as the HTML tokenizer reads it, without building a tree: what a
// '<' begins (a start or end tag, a comment in any of its odd forms, a
// doctype, CDATA, or plain text) and where it ends, and where the text of a
// raw-text element or a script ends. The light scans (the nesting-depth
// estimate, the default mode's start tags) share it, so that none of them can
// be shown a tag the parser does not see, or miss one it does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pagequilt::html {

enum class MarkupKind {
  kText,      // the '<' is text
  kStartTag,  // <name ...>
  kEndTag,    // </name ...>
  kOther,     // a comment, doctype, CDATA section, bogus comment, or a tag cut off by the end
};

struct Markup {
  MarkupKind kind = MarkupKind::kText;
  std::size_t end = 0;  // just past the markup
  std::string name;     // tags: lower case
  bool selfClosing = false;
  // Tags: names in lower case, values as written without their quotes; a
  // name written twice keeps its first value only, as the tokenizer does.
  std::vector<std::pair<std::string, std::string>> attributes;

  const std::string* attribute(std::string_view name) const;
};

// Reads the markup that the '<' at `at` begins, in the data state.
// `cdataAllowed` says whether the parser's current node is SVG or MathML,
// where "<![CDATA[" opens a CDATA section instead of a bogus comment.
Markup readMarkup(std::string_view text, std::size_t at, bool cdataAllowed);

// Where the text of a raw-text or RCDATA element named `name` that starts at
// `at` ends: the '<' of its end tag, or the end of the text.
std::size_t rawTextEnd(std::string_view text, std::size_t at, std::string_view name);

// The same for a script, whose "<!--" and "<script" can hide its end tag.
std::size_t scriptDataEnd(std::string_view text, std::size_t at);

}  // namespace pagequilt::html
