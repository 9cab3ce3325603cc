// The one writer of the e-book's XML: every element, attribute and text of
// its documents passes through it, escaped for XML. Text and attribute
// values lose the characters XML cannot hold (control characters, U+FFFE,
// U+FFFF, bytes that are no UTF-8), so that no page can make a document
// that is not well-formed, nor forge a marker (kMarker is such a character).
// Names are written only when they are valid XML names; the caller decides
// what to do with one that is not.
#pragma once

#include <string>
#include <string_view>

#include "book/book_writer.h"

namespace pagequilt::book {

class XmlWriter {
 public:
  explicit XmlWriter(std::string& out) : out_(out) {}

  XmlWriter& declaration();
  // "<name"; attributes follow, then endStartTag() or endEmptyTag().
  XmlWriter& startTag(std::string_view name);
  XmlWriter& attribute(std::string_view name, std::string_view plainValue);
  // A value that may hold markers, settled later.
  XmlWriter& attribute(std::string_view name, const Value& value);
  XmlWriter& endStartTag();
  XmlWriter& endEmptyTag();
  XmlWriter& endTag(std::string_view name);
  XmlWriter& text(std::string_view plain);
  XmlWriter& lineBreak();
  // A marker, settled later into markup of this writer.
  XmlWriter& marker(MarkerKind kind, std::size_t index);
  // Markup this writer wrote before, as it is.
  XmlWriter& markup(std::string_view written);

 private:
  std::string& out_;
};

// The text with every character XML cannot hold left out, invalid UTF-8
// written as U+FFFD, and line breaks as LF.
std::string xmlCharacters(std::string_view text);

// Text escaped for XML text or a double-quoted attribute value.
void appendEscapedXml(std::string& out, std::string_view text);

// Whether the name is a valid XML name without a colon (an NCName).
bool isXmlName(std::string_view name);

// An id that XML accepts and that stays apart from other ids: a valid id
// as it is; otherwise its invalid characters as "_" and, when it does not
// begin with a letter or "_", an "_" in front.
std::string xmlId(std::string_view id);

}  // namespace pagequilt::book
