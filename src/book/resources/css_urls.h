// The references of a stylesheet: every url(...) and @import string, found
// in the CSS text and replaced by what the book makes of it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "book/book_writer.h"

namespace pagequilt::book {

// What a reference of the CSS becomes; nothing keeps it as written.
using CssReferenceResolver = std::function<std::optional<Value>(std::string_view reference)>;

// The CSS with every reference that `resolve` answers replaced by its value,
// written as a quoted CSS string; the other bytes stay, their marker bytes
// escaped, so that the result can be settled.
std::string rewriteCssUrls(std::string_view css, const CssReferenceResolver& resolve);

// The same, but a url() function whose reference `replaceFunction` answers
// is replaced whole, "url(" to ")", by the answer's markers and text as they
// are; the other references go to `resolve`.
std::string rewriteCssUrls(std::string_view css, const CssReferenceResolver& resolve,
                           const CssReferenceResolver& replaceFunction);

// An @import rule: the stylesheet it names, and the media it applies to
// ("screen and (min-width: 40em)"; empty for all), as written.
struct CssImport {
  std::string reference;
  std::string media;
};

// The @import rules of the CSS, in order.
std::vector<CssImport> cssImports(std::string_view css);

}  // namespace pagequilt::book
