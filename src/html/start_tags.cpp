#include "html/start_tags.h"

#include <algorithm>

#include "core/text.h"

namespace pagequilt::html {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool atEnd() const { return at_ >= text_.size(); }

  std::string name() {
    std::string name;
    while (!atEnd() && !isSpace(peek()) && peek() != '/' && peek() != '>') {
      name += lowerAscii(text_[at_++]);
    }
    return name;
  }

  // Reads attributes up to the end of the tag.
  std::vector<std::pair<std::string, std::string>> attributes() {
    std::vector<std::pair<std::string, std::string>> found;
    while (true) {
      while (!atEnd() && (isSpace(peek()) || peek() == '/')) ++at_;
      if (atEnd()) return found;
      if (peek() == '>') {
        ++at_;
        return found;
      }
      std::string attributeName;
      do {
        attributeName += lowerAscii(text_[at_++]);
      } while (!atEnd() && !isSpace(peek()) && peek() != '/' && peek() != '>' && peek() != '=');
      while (!atEnd() && isSpace(peek())) ++at_;
      std::string value;
      if (!atEnd() && peek() == '=') {
        ++at_;
        while (!atEnd() && isSpace(peek())) ++at_;
        value = attributeValue();
      }
      found.emplace_back(std::move(attributeName), std::move(value));
    }
  }

  void skipTo(std::string_view marker) {
    const std::size_t found = text_.find(marker, at_);
    at_ = found == std::string_view::npos ? text_.size() : found + marker.size();
  }

  char peek() const { return text_[at_]; }
  bool startsWith(std::string_view piece) const { return text_.substr(at_).starts_with(piece); }
  void advance(std::size_t count) { at_ += count; }

 private:
  std::string attributeValue() {
    if (atEnd()) return {};
    const char quote = peek();
    if (quote == '"' || quote == '\'') {
      const std::size_t close = text_.find(quote, at_ + 1);
      const std::size_t end = close == std::string_view::npos ? text_.size() : close;
      std::string value(text_.substr(at_ + 1, end - at_ - 1));
      at_ = std::min(end + 1, text_.size());
      return value;
    }
    const std::size_t begin = at_;
    while (!atEnd() && !isSpace(peek()) && peek() != '>') ++at_;
    return std::string(text_.substr(begin, at_ - begin));
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

const std::string* StartTag::attribute(std::string_view wanted) const {
  for (const auto& [name, value] : attributes) {
    if (name == wanted) return &value;
  }
  return nullptr;
}

std::vector<StartTag> scanStartTags(std::string_view text,
                                    const std::vector<std::string_view>& names) {
  std::vector<StartTag> tags;
  Scanner scan(text);
  while (!scan.atEnd()) {
    scan.skipTo("<");
    if (scan.atEnd()) break;
    if (scan.startsWith("!--")) {
      scan.advance(3);
      scan.skipTo("-->");
      continue;
    }
    if (!isLetter(scan.peek())) continue;
    StartTag tag{scan.name(), {}};
    if (std::find(names.begin(), names.end(), tag.name) == names.end()) continue;
    tag.attributes = scan.attributes();
    tags.push_back(std::move(tag));
  }
  return tags;
}

}  // namespace pagequilt::html
