/*
 * Appends XML markup to a string the caller owns and turns arbitrary bytes into text XML can hold.
 * Text and plain attribute values go through xmlCharacters, which drops or replaces what XML has
 * no character for, and are escaped after that. Names, markers and finished markup are appended as
 * given, so a caller tests names with isXmlName first. The writer keeps no record of open
 * elements: calls must come in document order, with attributes between startTag and endStartTag or
 * endEmptyTag.
 */
#include "book/epub/xml_writer.h"

#include <algorithm>
#include <cstdint>

#include "book/markers.h"
#include "core/text.h"

namespace pagequilt::book {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the UTF-8 sequence at the start of the text and its code
// point; 0 when it is no valid sequence.
std::size_t decodeUtf8(std::string_view text, std::uint32_t& codePoint) {
  // The text must not be empty; the loops that call this test for that first.
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only begin overlong ASCII. With
  // those two turned away here, the overlong test below needs no case for length 2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 80 94 starts as 0x2, becomes 0x80, then 0x2014.
    codePoint = codePoint << 6 | (next & 0x3F);
  }
  // The lead byte alone does not settle these: E0 80 80 would decode to 0, and F4 90 80 80 to
  // 0x110000.
  const bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
  const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  if (overlong || surrogate || codePoint > 0x10FFFF) return 0;
  return length;
}

// Surrogates and values past U+10FFFF need no test, since decodeUtf8 has already turned them down.
bool isXmlCharacter(std::uint32_t c) {
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
  return c != 0xFFFE && c != 0xFFFF;
}

bool isNameStart(unsigned char c) {
  return isAsciiLetter(static_cast<char>(c)) || c == '_' || c >= 0x80;
}

bool isNameCharacter(unsigned char c) {
  return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// XML 1.0's NameStartChar and NameChar beyond ASCII (a no-break space, an
// ideographic space or a multiplication sign is none).
bool isNameStartCodePoint(std::uint32_t c) {
  if (c < 0x80) return isNameStart(static_cast<unsigned char>(c));
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || c == 0x200C || c == 0x200D ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
         (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameCodePoint(std::uint32_t c) {
  if (c < 0x80) return isNameCharacter(static_cast<unsigned char>(c));
  return isNameStartCodePoint(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) ||
         (c >= 0x203F && c <= 0x2040);
}

}  // namespace

std::string xmlCharacters(std::string_view text) {
  // ASCII that XML allows, but a carriage return, stands for itself: runs of
  // it go at once.
  const auto plain = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x20 && byte < 0x80) || byte == '\t' || byte == '\n';
  };
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto run =
        static_cast<std::size_t>(std::find_if_not(text.begin(), text.end(), plain) - text.begin());
    out.append(text.substr(0, run));
    text.remove_prefix(run);
    if (text.empty()) break;
    std::uint32_t codePoint = 0;
    const std::size_t length = decodeUtf8(text, codePoint);
    // Going on by one byte finds the next valid sequence again: E2 80 followed by "A" gives two
    // U+FFFD and then "A", so no good character is swallowed.
    if (length == 0) {
      out += kReplacement;
      text.remove_prefix(1);
      continue;
    }
    if (codePoint == '\r') {
      out += '\n';
      // CR LF counts as one line break, so both bytes go for the single LF written.
      text.remove_prefix(text.size() > 1 && text[1] == '\n' ? 2 : 1);
      continue;
    }
    if (isXmlCharacter(codePoint)) out.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  return out;
}

void appendEscapedXml(std::string& out, std::string_view text) { appendEscapedHtml(out, text); }

bool isXmlName(std::string_view name) {
  if (name.empty() || name[0] == ':') return false;
  bool first = true;
  while (!name.empty()) {
    std::uint32_t codePoint = 0;
    const std::size_t length = decodeUtf8(name, codePoint);
    if (length == 0 || codePoint == ':' ||
        !(first ? isNameStartCodePoint(codePoint) : isNameCodePoint(codePoint))) {
      return false;
    }
    first = false;
    name.remove_prefix(length);
  }
  return true;
}

// "a b" becomes "a_b" and "1 a" becomes "_1_a". An empty id gives "_", because startsName stays
// false.
std::string xmlId(std::string_view id) {
  const std::string characters = xmlCharacters(id);
  if (isXmlName(characters)) return characters;
  std::string valid;
  bool startsName = false;
  std::string_view rest = characters;
  while (!rest.empty()) {
    std::uint32_t codePoint = 0;
    const std::size_t length = decodeUtf8(rest, codePoint);
    // Only the first character decides this, as each pass adds to valid. An invalid first
    // character thus gets a second underscore: " a" becomes "__a". The length is never 0 here,
    // because xmlCharacters has left only valid UTF-8.
    if (valid.empty()) startsName = isNameStartCodePoint(codePoint);
    if (isNameCodePoint(codePoint)) {
      valid.append(rest.substr(0, length));
    } else {
      valid += '_';
    }
    rest.remove_prefix(length);
  }
  return startsName ? valid : "_" + valid;
}

XmlWriter& XmlWriter::declaration() {
  out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  return *this;
}

XmlWriter& XmlWriter::startTag(std::string_view name) {
  out_ += '<';
  out_ += name;
  return *this;
}

XmlWriter& XmlWriter::attribute(std::string_view name, std::string_view plainValue) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  appendEscapedXml(out_, xmlCharacters(plainValue));
  out_ += '"';
  return *this;
}

// The value writes itself and skips xmlCharacters, which would remove the markers it may hold.
XmlWriter& XmlWriter::attribute(std::string_view name, const Value& value) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  value.writeInAttribute(out_);
  out_ += '"';
  return *this;
}

XmlWriter& XmlWriter::endStartTag() {
  out_ += '>';
  return *this;
}

XmlWriter& XmlWriter::endEmptyTag() {
  out_ += "/>";
  return *this;
}

XmlWriter& XmlWriter::endTag(std::string_view name) {
  out_ += "</";
  out_ += name;
  out_ += '>';
  return *this;
}

XmlWriter& XmlWriter::text(std::string_view plain) {
  appendEscapedXml(out_, xmlCharacters(plain));
  return *this;
}

XmlWriter& XmlWriter::lineBreak() {
  out_ += '\n';
  return *this;
}

// Written straight to the output: through text() the marker would be lost, as XML has no such
// character.
XmlWriter& XmlWriter::marker(MarkerKind kind, std::size_t index) {
  appendMarker(out_, kind, index);
  return *this;
}

// Neither filtered nor escaped, since a second escaping would turn its tags into text.
XmlWriter& XmlWriter::markup(std::string_view written) {
  out_.append(written);
  return *this;
}

}  // namespace pagequilt::book
