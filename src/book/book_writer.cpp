/*
 * Writes markup piece by piece into a caller's string, which is either final or still to have its
 * markers replaced, depending on the writer's stage. Escaping comes in two layers: the free
 * functions escape for HTML or CSS, then the private append() escapes marker bytes while settling
 * is still ahead. Bytes that hold real markers bypass append(), since it would turn those markers
 * into plain text. A start tag is built by startTag(), attribute() and then one of the two calls
 * that end it; the writer does not check that order.
 */
#include "book/book_writer.h"

#include <algorithm>

#include "core/text.h"

namespace pagequilt::book {

void appendEscapedHtml(std::string& out, std::string_view text) {
  // Runs of characters that stand for themselves go at once: most of a
  // page's text is one.
  const auto special = [](char c) { return c == '&' || c == '<' || c == '>' || c == '"'; };
  // Each round copies the run before the next special character, writes that character's entity
  // and drops both from the view. For a"b, plain is 1: a and the quote's entity go out, and b is
  // left for the next round.
  while (!text.empty()) {
    const auto found = std::find_if(text.begin(), text.end(), special);
    const auto plain = static_cast<std::size_t>(found - text.begin());
    out.append(text.substr(0, plain));
    // With no special character left, found is the end of the text, and reading text[plain] below
    // would go past it.
    if (plain == text.size()) return;
    switch (text[plain]) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += "&quot;";
    }
    text.remove_prefix(plain + 1);
  }
}

std::string escapeHtml(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  appendEscapedHtml(escaped, text);
  return escaped;
}

void appendEscapedCss(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '<') {
      // The space ends the hex escape. Without it the c in "<c" would be read as one more hex
      // digit, and the escape would name another character.
      out += "\\3c ";
      continue;
    }
    if (c == '"' || c == '\'' || c == '\\' || c == '\n') out += '\\';
    out += c;
  }
}

void appendInertCss(std::string& out, std::string_view css) {
  for (std::size_t at = css.find("</"); at != std::string_view::npos; at = css.find("</")) {
    out.append(css.substr(0, at));
    out += "\\3c ";
    // Only the "<" is dropped, so the "/" goes out with the next stretch: a</b becomes a\3c /b. A
    // "<" without a slash after it stays as it is, as in a media query's width < 600px.
    css.remove_prefix(at + 1);
  }
  out.append(css);
}

Value Value::ofMarker(MarkerKind kind, std::size_t index) {
  Value value;
  value.appendMarker(kind, index);
  return value;
}

std::optional<std::size_t> Value::soleMarker(MarkerKind kind) const {
  // The shortest marker has four bytes: the marker byte, the kind, one digit and ";". Requiring
  // the first ";" to be the last byte rules out a second marker or text after the first.
  if (text_.size() < 4 || text_[0] != kMarker || text_[1] != static_cast<char>(kind) ||
      text_.find(';') != text_.size() - 1) {
    return std::nullopt;
  }
  std::size_t index = 0;
  for (std::size_t i = 2; i + 1 < text_.size(); ++i) {
    if (text_[i] < '0' || text_[i] > '9') return std::nullopt;
    // Index 12 is read as 1, then 1 * 10 + 2 = 12.
    index = index * 10 + static_cast<std::size_t>(text_[i] - '0');
  }
  return index;
}

Value Value::ofMarkedText(std::string_view marked) {
  Value value;
  // Nothing is escaped here, so a raw marker byte in the argument would later be taken for the
  // start of a marker.
  value.text_ = marked;
  return value;
}

Value& Value::append(std::string_view plain) {
  appendEscapingMarkers(text_, plain);
  return *this;
}

Value& Value::append(const Value& other) {
  // The other text is in escaped form already; escaping it again would make its markers plain
  // text.
  text_ += other.text_;
  return *this;
}

Value& Value::appendMarker(MarkerKind kind, std::size_t index) {
  // Qualified because the member of the same name hides the free function here.
  book::appendMarker(text_, kind, index);
  return *this;
}

// Markers and escaped marker bytes hold nothing that either context escapes.
void Value::writeInAttribute(std::string& out) const { appendEscapedHtml(out, text_); }

void Value::writeInCssString(std::string& out) const { appendEscapedCss(out, text_); }

BookWriter& BookWriter::doctype() { return own("<!DOCTYPE html>"); }

namespace {

// An element's name as the book may write it: a byte that would end the
// name where the page's did not (white space, "/", ">") becomes "_", so that
// the name stays one no element of meaning has ("svg<" must not become "svg").
std::string elementName(std::string_view name) {
  std::string safe;
  for (char c : name) safe += isHtmlSpace(c) || c == '/' || c == '>' || c == '\0' ? '_' : c;
  // An empty name would give "<>", which is no tag. Start and end tags both take their names from
  // here, so a replaced name still matches.
  return safe.empty() ? "span" : safe;
}

// The same for an attribute's name, which also ends at "=" and must not
// hold quotes or "<".
std::string attributeName(std::string_view name) {
  std::string safe;
  for (char c : name) {
    safe += isHtmlSpace(c) || c == '/' || c == '>' || c == '\0' || c == '=' || c == '"' ||
                    c == '\'' || c == '<'
                ? '_'
                : c;
  }
  return safe.empty() ? "_" : safe;
}

}  // namespace

BookWriter& BookWriter::startTag(std::string_view name) {
  own("<");
  append(elementName(name));
  return *this;
}

// Before settling, a marker byte in the bytes is escaped, and settling turns it back. Settled text
// gets no such pass, so there the bytes must go out unchanged.
void BookWriter::append(std::string_view bytes) {
  if (stage_ == Stage::kSettled) {
    out_.append(bytes);
  } else {
    appendEscapingMarkers(out_, bytes);
  }
}

BookWriter& BookWriter::attribute(std::string_view name, std::string_view plainValue) {
  std::string escaped;
  if (stage_ == Stage::kSettled) {
    appendEscapedHtml(escaped, plainValue);
  } else {
    // Value's constructor escapes the marker bytes, which is why escapedAttribute() can write the
    // result through own().
    Value(plainValue).writeInAttribute(escaped);
  }
  return escapedAttribute(name, escaped);
}

BookWriter& BookWriter::attribute(std::string_view name, const Value& value) {
  std::string escaped;
  value.writeInAttribute(escaped);
  return escapedAttribute(name, escaped);
}

BookWriter& BookWriter::escapedAttribute(std::string_view name, std::string_view escaped) {
  own(" ");
  append(attributeName(name));
  // The value goes through own() because it may hold real markers; only the name above still needs
  // append().
  return own("=\"").own(escaped).own("\"");
}

BookWriter& BookWriter::own(std::string_view markup) {
  out_.append(markup);
  return *this;
}

BookWriter& BookWriter::endStartTag() { return own(">"); }

BookWriter& BookWriter::endSelfClosingStartTag() { return own("/>"); }

BookWriter& BookWriter::endTag(std::string_view name) {
  own("</");
  append(elementName(name));
  return own(">");
}

BookWriter& BookWriter::text(std::string_view plain) {
  std::string escaped;
  appendEscapedHtml(escaped, plain);
  // HTML escaping adds no marker bytes, so append() afterwards touches only those that came with
  // the text.
  append(escaped);
  return *this;
}

BookWriter& BookWriter::styleText(std::string_view css) {
  std::string inert;
  appendInertCss(inert, css);
  append(inert);
  return *this;
}

BookWriter& BookWriter::markedStyleText(std::string_view markedCss) {
  // Written straight to out_, unlike styleText(), because append() would escape the markers the
  // CSS holds.
  appendInertCss(out_, markedCss);
  return *this;
}

BookWriter& BookWriter::comment(std::string_view text) {
  // A comment ends at the first "--" (and at once when its text begins with
  // ">" or "->"); text that would end it so is broken up.
  std::string body = text.starts_with(">") || text.starts_with("->") ? " " : "";
  for (char c : text) {
    if (c == '-' && !body.empty() && body.back() == '-') body += ' ';
    body += c;
  }
  // A final "-" would join the closing "-->". With the loop above, "x-->y--" becomes "x- ->y- - ".
  if (!body.empty() && body.back() == '-') body += ' ';
  own("<!--");
  append(body);
  return own("-->");
}

BookWriter& BookWriter::lineBreak() { return own("\n"); }

BookWriter& BookWriter::marker(MarkerKind kind, std::size_t index) {
  appendMarker(out_, kind, index);
  return *this;
}

BookWriter& BookWriter::markedMarkup(std::string_view markup) { return own(markup); }

BookWriter& BookWriter::pageMarkup(std::string_view bytes) {
  append(bytes);
  return *this;
}

}  // namespace pagequilt::book
