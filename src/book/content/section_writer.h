// The content of a page as the bytes the page itself wrote, balanced: every
// element that the content opens is closed inside it, and no end tag in it
// closes anything outside. Tags and text are copied from the page; only what
// the page left to the parser (an end tag it omitted) is written anew, and
// what the parser threw away (an end tag that closed nothing) is left out.
// Everything goes through the book's writer.
#pragma once

#include <optional>
#include <string>

#include "book/book_writer.h"
#include "book/content/content.h"
#include "html/document.h"

namespace pagequilt::book {

// Decides what an attribute of a kept element says in the book, and the
// text of a kept <style>.
class AttributeRewriter {
 public:
  virtual ~AttributeRewriter() = default;
  // The value to write instead of the page's own; nothing keeps the page's bytes.
  virtual std::optional<Value> rewrite(html::Node element, const html::Attribute& attribute) = 0;
  // The CSS to write instead of the page's, marked; nothing keeps the page's bytes.
  virtual std::optional<std::string> styleText(std::string_view /*css*/) { return std::nullopt; }
  // Whether the page came from a web site (the safety policy keeps its
  // file: references out).
  virtual bool remotePage() const { return false; }
};

// Appends the content's bytes to out.
void writeContent(const html::Document& page, const PageContent& content,
                  AttributeRewriter* rewriter, std::string& out);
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

}  // namespace pagequilt::book
