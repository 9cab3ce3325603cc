// The content of a page as the bytes the page itself wrote, balanced: every
// element that the content opens is closed inside it, and no end tag in it
// closes anything outside. Tags and text are copied from the page; only what
// the page left to the parser (an end tag it omitted) is written anew, and
// what the parser threw away (an end tag that closed nothing) is left out.
#pragma once

#include <optional>
#include <string>

#include "book/content.h"
#include "html/document.h"

namespace pagequilt::book {

// Decides what an attribute of a kept element says in the book.
class AttributeRewriter {
 public:
  virtual ~AttributeRewriter() = default;
  // The value to write between double quotes instead of the page's own,
  // already escaped; nothing keeps the page's bytes.
  virtual std::optional<std::string> rewrite(html::Node element,
                                             const html::Attribute& attribute) = 0;
};

// In content written for a rewriter, this byte opens a marker that the
// rewriter's values may hold; the page's own byte of that value is written
// as kMarker followed by '0'.
inline constexpr char kMarker = '\x01';

std::string contentBytes(const html::Document& page, const PageContent& content,
                         AttributeRewriter* rewriter = nullptr);

// The content's root and its nearest wrappers in its page, as plain
// containers with their classes: themes style a manual through its
// wrappers (".rst-content pre code", "div.body p"), and without them its code
// blocks and text lose their look.
struct ContentFrame {
  std::string opening;
  std::string closing;
};
ContentFrame contentFrame(const PageContent& content);

// Text made safe to stand in an attribute value in double quotes, or in text.
std::string escapeHtml(std::string_view text);

}  // namespace pagequilt::book
