// The one writer of the book's markup. Everything the book holds passes
// through it, escaped for the context it stands in: text, attribute values,
// the text of a <style> element, CSS strings, comments. The pages' own bytes
// enter only through pageMarkup(), for pieces that the HTML parser delimited
// (a start tag, an end tag, a text, a comment) and that the content writer
// has made balanced; even those have their marker bytes escaped, so that a
// page cannot forge a marker.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "book/markers.h"

namespace pagequilt::book {

// A value the book writes into an attribute or a CSS string: plain text and
// markers. It is escaped only when written, for the context it is written in.
class Value {
 public:
  Value() = default;
  explicit Value(std::string_view plain) { append(plain); }
  static Value ofMarker(MarkerKind kind, std::size_t index);
  // Text whose marker bytes are escaped already, with markers: what
  // rewriteCssUrls gives.
  static Value ofMarkedText(std::string_view marked);

  Value& append(std::string_view plain);
  Value& appendMarker(MarkerKind kind, std::size_t index);
  Value& append(const Value& other);
  bool empty() const { return text_.empty(); }
  // The index of the value's marker when the value is that one marker.
  std::optional<std::size_t> soleMarker(MarkerKind kind) const;

  // The value in a double-quoted attribute.
  void writeInAttribute(std::string& out) const;
  // The value inside a CSS string in either kind of quotes.
  void writeInCssString(std::string& out) const;

  bool operator==(const Value& other) const = default;

 private:
  std::string text_;  // plain text with its marker bytes escaped, and markers
};

class BookWriter {
 public:
  // Text that will be settled escapes its marker bytes; settled text is final.
  enum class Stage { kBeforeSettling, kSettled };
  explicit BookWriter(std::string& out, Stage stage = Stage::kBeforeSettling)
      : out_(out), stage_(stage) {}

  BookWriter& doctype();
  // "<name"; attributes follow, then endStartTag().
  BookWriter& startTag(std::string_view name);
  BookWriter& attribute(std::string_view name, std::string_view plainValue);
  // Before settling only: a value may hold markers.
  BookWriter& attribute(std::string_view name, const Value& value);
  BookWriter& endStartTag();
  // "/>": an SVG or MathML element that holds nothing and needs no end tag.
  BookWriter& endSelfClosingStartTag();
  BookWriter& endTag(std::string_view name);
  BookWriter& text(std::string_view plain);
  // The text of a <style> element: nothing in it can close the element.
  BookWriter& styleText(std::string_view css);
  // The same for CSS whose references are markers already (rewriteCssUrls).
  BookWriter& markedStyleText(std::string_view markedCss);
  BookWriter& comment(std::string_view text);
  BookWriter& lineBreak();
  BookWriter& marker(MarkerKind kind, std::size_t index);
  // Bytes of a page, for a piece the parser delimited; see the file comment.
  BookWriter& pageMarkup(std::string_view bytes);
  // Markup that a writer of the same stage wrote before, as it is.
  BookWriter& markedMarkup(std::string_view markup);

 private:
  void append(std::string_view bytes);
  BookWriter& escapedAttribute(std::string_view name, std::string_view escaped);
  // Markup of the writer's own, as it is.
  BookWriter& own(std::string_view markup);

  std::string& out_;
  Stage stage_;
};

// Text escaped for HTML text or a double-quoted attribute value.
void appendEscapedHtml(std::string& out, std::string_view text);
std::string escapeHtml(std::string_view text);

// Text escaped for a CSS string in either kind of quotes.
void appendEscapedCss(std::string& out, std::string_view text);

// CSS with every "<" that could begin an end tag written as a CSS escape, so
// that the text cannot end the <style> element it stands in.
void appendInertCss(std::string& out, std::string_view css);

}  // namespace pagequilt::book
