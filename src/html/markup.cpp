/*
 * Finds where pieces of HTML end by index arithmetic over one string view, keeping no state
 * between calls. readMarkup looks at the one or two characters after '<' and hands over to the tag
 * reader, the declaration rules or a plain search for the closing marker. Whatever is left
 * unterminated runs to the end of the text, and the end it returns always lies past `at`, so a
 * scanning loop advances. The raw-text and script searches instead stop at the '<' of the end tag,
 * which the caller can then pass to readMarkup.
 */
#include "html/markup.h"

#include "core/text.h"

namespace pagequilt::html {
namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::size_t pastNext(std::string_view text, std::size_t from, std::string_view marker) {
  const std::size_t found = text.find(marker, from);
  return found == std::string_view::npos ? text.size() : found + marker.size();
}

// A comment whose "<!--" ends before `at`: "<!-->" and "<!--->" close at once,
// any other at the first "-->" or "--!>".
std::size_t commentEnd(std::string_view text, std::size_t at) {
  if (text.substr(at, 1) == ">") return at + 1;
  if (text.substr(at, 2) == "->") return at + 2;
  // Steps on by one character, not two, because hyphens overlap: in "a--->" the pair right after
  // the 'a' is followed by a hyphen, and only the next pair meets the '>'.
  for (std::size_t dashes = text.find("--", at); dashes != std::string_view::npos;
       dashes = text.find("--", dashes + 1)) {
    if (text.substr(dashes + 2, 1) == ">") return dashes + 3;
    if (text.substr(dashes + 2, 2) == "!>") return dashes + 4;
  }
  return text.size();
}

Markup simple(MarkupKind kind, std::size_t end) {
  Markup markup;
  markup.kind = kind;
  markup.end = end;
  return markup;
}

// A cursor over one tag, used for a single read. It fills the Markup as it goes, so after a failed
// read the name and attributes may be partial.
class TagReader {
 public:
  TagReader(std::string_view text, std::size_t at) : text_(text), at_(at) {}

  // Reads the name and attributes; false when the text ends inside the tag,
  // which the tokenizer then drops.
  bool read(Markup& tag) {
    while (!atEnd() && !isHtmlSpace(peek()) && peek() != '/' && peek() != '>') {
      tag.name += lowerAscii(text_[at_++]);
    }
    while (true) {
      while (!atEnd() && isHtmlSpace(peek())) ++at_;
      if (atEnd()) return false;
      if (peek() == '>') break;
      // A slash counts as self-closing only right before '>'; elsewhere, as in "<a / b>", it just
      // separates attributes.
      if (peek() == '/') {
        ++at_;
        if (!atEnd() && peek() == '>') {
          tag.selfClosing = true;
          break;
        }
        continue;
      }
      if (!attribute(tag)) return false;
    }
    // Both ways out of the loop leave the cursor on the '>'.
    tag.end = at_ + 1;
    return true;
  }

 private:
  // Consumes at least one character, which keeps the loop in read() moving. It fails only when the
  // text ends after the '=' or inside a quoted value.
  bool attribute(Markup& tag) {
    std::string name(1, lowerAscii(text_[at_++]));  // even '=' starts a name
    while (!atEnd() && !isHtmlSpace(peek()) && peek() != '/' && peek() != '>' && peek() != '=') {
      name += lowerAscii(text_[at_++]);
    }
    while (!atEnd() && isHtmlSpace(peek())) ++at_;
    std::string value;
    if (!atEnd() && peek() == '=') {
      ++at_;
      while (!atEnd() && isHtmlSpace(peek())) ++at_;
      if (atEnd()) return false;
      if (peek() == '"' || peek() == '\'') {
        // Only the same quote ends the value, so the '>' in title="a>b" does not end the tag.
        const std::size_t close = text_.find(peek(), at_ + 1);
        if (close == std::string_view::npos) return false;
        value = text_.substr(at_ + 1, close - at_ - 1);
        at_ = close + 1;
      } else {
        // A slash belongs to an unquoted value: "<a href=b/>" has the value "b/" and is not
        // self-closing.
        const std::size_t begin = at_;
        while (!atEnd() && !isHtmlSpace(peek()) && peek() != '>') ++at_;
        value = text_.substr(begin, at_ - begin);
      }
    }
    if (tag.attribute(name) == nullptr) tag.attributes.emplace_back(std::move(name), value);
    return true;
  }

  bool atEnd() const { return at_ >= text_.size(); }
  // Not bounds-checked, so test atEnd() first.
  char peek() const { return text_[at_]; }

  std::string_view text_;
  std::size_t at_;
};

Markup tag(std::string_view text, std::size_t nameAt, MarkupKind kind) {
  Markup markup;
  markup.kind = kind;
  // A fresh Markup replaces the partly filled one, so no name or attribute of a cut-off tag leaks
  // out.
  if (!TagReader(text, nameAt).read(markup)) return simple(MarkupKind::kOther, text.size());
  return markup;
}

// Where CDATA is not allowed, "<![CDATA[a>b]]>" ends after its first '>', at index 11.
Markup declaration(std::string_view text, std::size_t at, bool cdataAllowed) {
  if (text.substr(at + 2, 2) == "--") return simple(MarkupKind::kOther, commentEnd(text, at + 4));
  if (cdataAllowed && text.substr(at + 2, 7) == "[CDATA[") {
    return simple(MarkupKind::kOther, pastNext(text, at + 9, "]]>"));
  }
  return simple(MarkupKind::kOther, pastNext(text, at + 2, ">"));  // doctype or bogus comment
}

// Whether an end tag "</name" that the tokenizer takes as one begins at `at`.
bool endTagAt(std::string_view text, std::size_t at, std::string_view name) {
  // The character after the name must exist and end it, so "</scripts>" does not close a script,
  // nor does "</script" at the very end of the text.
  const std::size_t after = at + 2 + name.size();
  return text.substr(at, 2) == "</" && hasAtIgnoringCase(text, at + 2, name) &&
         after < text.size() &&
         (isHtmlSpace(text[after]) || text[after] == '/' || text[after] == '>');
}

}  // namespace

// Compares exactly, so `wanted` must be lower case. An attribute without a value gives a pointer
// to an empty string, and null means absent. The pointer is into `attributes` and is invalid once
// that vector changes or dies.
const std::string* Markup::attribute(std::string_view wanted) const {
  for (const auto& [name, value] : attributes) {
    if (name == wanted) return &value;
  }
  return nullptr;
}

Markup readMarkup(std::string_view text, std::size_t at, bool cdataAllowed) {
  if (at + 1 >= text.size()) return simple(MarkupKind::kText, at + 1);
  const char next = text[at + 1];
  if (isLetter(next)) return tag(text, at + 1, MarkupKind::kStartTag);
  if (next == '!') return declaration(text, at, cdataAllowed);
  if (next == '?') return simple(MarkupKind::kOther, pastNext(text, at + 1, ">"));
  if (next != '/') return simple(MarkupKind::kText, at + 1);
  // "</" at the very end is text, while "</>" below is markup that yields nothing.
  if (at + 2 >= text.size()) return simple(MarkupKind::kText, at + 1);
  if (isLetter(text[at + 2])) return tag(text, at + 2, MarkupKind::kEndTag);
  if (text[at + 2] == '>') return simple(MarkupKind::kOther, at + 3);
  return simple(MarkupKind::kOther, pastNext(text, at + 2, ">"));
}

std::size_t rawTextEnd(std::string_view text, std::size_t at, std::string_view name) {
  for (std::size_t found = text.find("</", at); found != std::string_view::npos;
       found = text.find("</", found + 2)) {
    if (endTagAt(text, found, name)) return found;
  }
  return text.size();
}

namespace {

// kEscaped is the text after "<!--", kDouble the text after a "<script" within that. The Dash and
// DashDash forms record one hyphen, or two and more, just read.
enum class Script {
  kData,
  kEscaped,
  kEscapedDash,
  kEscapedDashDash,
  kDouble,
  kDoubleDash,
  kDoubleDashDash
};

// After "<" + letters in an escaped script: whether the letters are "script"
// followed by what ends a tag name; `at` moves past the letters.
bool scriptWordAt(std::string_view text, std::size_t& at) {
  const std::size_t begin = at;
  while (at < text.size() && isLetter(text[at])) ++at;
  // `at` stops on the delimiter, which the main loop then reads as an ordinary character.
  return at < text.size() && (isHtmlSpace(text[at]) || text[at] == '/' || text[at] == '>') &&
         equalsIgnoringCase(text.substr(begin, at - begin), "script");
}

// One step of the escaped states at a '<' at `at`; returns the new state and
// moves `at`, or leaves `at` at the '<' of the script's end tag.
Script escapedLessThan(std::string_view text, std::size_t& at, Script state, bool& ended) {
  const bool isDouble = state == Script::kDouble;
  if (!isDouble && endTagAt(text, at, "script")) {
    ended = true;
    return state;
  }
  // Here "</script" closes only the inner "<script", so the outer script goes on.
  if (isDouble && text.substr(at, 2) == "</") {
    at += 2;
    return scriptWordAt(text, at) ? Script::kEscaped : Script::kDouble;
  }
  if (!isDouble && at + 1 < text.size() && isLetter(text[at + 1])) {
    ++at;
    return scriptWordAt(text, at) ? Script::kDouble : Script::kEscaped;
  }
  // Any other '<' forgets the hyphens before it, so "--<>" does not leave the escaped text.
  ++at;
  return isDouble ? Script::kDouble : Script::kEscaped;
}

}  // namespace

// In "<!--<script></script>--></script>" the "<script" at 4 enters kDouble, the end tag at 12 only
// returns to kEscaped, "-->" leads back to kData, and the result is 24.
std::size_t scriptDataEnd(std::string_view text, std::size_t at) {
  Script state = Script::kData;
  while (at < text.size()) {
    const char c = text[at];
    const bool isDouble = state == Script::kDouble || state == Script::kDoubleDash ||
                          state == Script::kDoubleDashDash;
    if (state == Script::kData) {
      if (endTagAt(text, at, "script")) return at;
      if (text.substr(at, 4) == "<!--") {
        // The hyphens of "<!--" count already, so "<!-->" is back in kData at once.
        state = Script::kEscapedDashDash;
        at += 4;
      } else {
        ++at;
      }
      continue;
    }
    if (c == '<') {
      bool ended = false;
      state = escapedLessThan(text, at, isDouble ? Script::kDouble : Script::kEscaped, ended);
      if (ended) return at;
      continue;
    }
    const bool dashDash = state == Script::kEscapedDashDash || state == Script::kDoubleDashDash;
    const bool dash = state == Script::kEscapedDash || state == Script::kDoubleDash;
    if (c == '>' && dashDash) {
      state = Script::kData;
    } else if (c == '-') {
      // Further hyphens stay in the DashDash state, so "--->" closes as "-->" does.
      state = isDouble ? (dash || dashDash ? Script::kDoubleDashDash : Script::kDoubleDash)
                       : (dash || dashDash ? Script::kEscapedDashDash : Script::kEscapedDash);
    } else {
      state = isDouble ? Script::kDouble : Script::kEscaped;
    }
    ++at;
  }
  return text.size();
}

}  // namespace pagequilt::html
