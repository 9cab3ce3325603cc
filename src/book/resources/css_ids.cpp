/*
 * Copies a stylesheet from left to right in one pass and rewrites the id selectors it meets. Each
 * step handles what stands at the cursor and moves it at least one byte on, so the loop ends. A
 * stack of open blocks and the state of the current at-rule tell a selector's # from that of a
 * colour or a prelude. Comments, strings and escapes are copied whole, so that a brace or quote
 * inside them cannot upset that state.
 */
#include "book/resources/css_ids.h"

#include <array>
#include <vector>

#include "core/text.h"

namespace pagequilt::book {
namespace {

bool isNameByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || byte >= 0x80;
}

// At-rules whose block holds rules; any other block holds declarations.
bool holdsRules(std::string_view atKeyword) {
  static constexpr std::array<std::string_view, 6> kGrouping = {
      "media", "supports", "document", "-moz-document", "layer", "container"};
  const std::string keyword = lowerCopy(atKeyword);
  return isOneOf(keyword, kGrouping);
}

class IdSelectorRewriter {
 public:
  explicit IdSelectorRewriter(std::string_view css) : css_(css) {}

  std::string rewrite() {
    while (at_ < css_.size()) step();
    return std::move(out_);
  }

 private:
  bool inRules() const { return blocks_.empty() || blocks_.back(); }

  void step() {
    const char c = css_[at_];
    if (css_.substr(at_).starts_with("/*")) {
      const std::size_t end = css_.find("*/", at_ + 2);
      copyTo(end == std::string_view::npos ? css_.size() : end + 2);
    } else if (c == '"' || c == '\'') {
      copyString(c);
    } else if (c == '\\') {
      // Copied as a pair, so that an escaped brace, quote or # is not acted on; the minimum covers
      // a backslash that is the last byte.
      copyTo(std::min(at_ + 2, css_.size()));
    } else if (c == '{') {
      // In "@media print { #hd { color: #fff } }" the first brace pushes true, so #hd is
      // rewritten; the second has no keyword before it and pushes false, so #fff stays.
      blocks_.push_back(inRules() && !atKeyword_.empty() && holdsRules(atKeyword_));
      atKeyword_.clear();
      inAtPrelude_ = false;
      copyTo(at_ + 1);
    } else if (c == '}') {
      if (!blocks_.empty()) blocks_.pop_back();
      atKeyword_.clear();
      inAtPrelude_ = false;
      copyTo(at_ + 1);
    } else if (c == ';') {
      atKeyword_.clear();
      inAtPrelude_ = false;
      copyTo(at_ + 1);
    } else if (c == '@' && inRules() && !inAtPrelude_) {
      std::size_t end = at_ + 1;
      while (end < css_.size() && isNameByte(css_[end])) ++end;
      atKeyword_ = std::string(css_.substr(at_ + 1, end - at_ - 1));
      inAtPrelude_ = true;
      copyTo(end);
    } else if (c == '#' && inRules() && !inAtPrelude_) {
      rewriteIdSelector();
    } else {
      copyTo(at_ + 1);
    }
  }

  void rewriteIdSelector() {
    std::size_t end = at_ + 1;
    while (end < css_.size() && isNameByte(css_[end])) ++end;
    const std::string_view name = css_.substr(at_ + 1, end - at_ - 1);
    const bool escaped = end < css_.size() && css_[end] == '\\';
    // The copy stops at a backslash: "#a\:b" goes out as "#a", then step() copies the pair "\:"
    // and goes on with "b".
    if (name.empty() || escaped || (name[0] >= '0' && name[0] <= '9')) {
      copyTo(end);
      return;
    }
    out_ += ":is(#";
    out_ += name;
    out_ += ",[";
    out_ += kRenamedIdAttribute;
    out_ += "=\"";
    out_ += name;
    out_ += "\"])";
    at_ = end;
  }

  void copyString(char quote) {
    std::size_t end = at_ + 1;
    while (end < css_.size() && css_[end] != quote && css_[end] != '\n') {
      // An escape at the very end carries the position past the text, hence the minimum below.
      end += css_[end] == '\\' ? 2 : 1;
    }
    copyTo(std::min(end + 1, css_.size()));
  }

  void copyTo(std::size_t end) {
    out_.append(css_.substr(at_, end - at_));
    at_ = end;
  }

  std::string_view css_;
  std::size_t at_ = 0;
  std::string out_;
  std::vector<bool> blocks_;  // whether each open block holds rules
  std::string atKeyword_;
  bool inAtPrelude_ = false;
};

}  // namespace

std::string withRenamedIdSelectors(std::string_view css) {
  return IdSelectorRewriter(css).rewrite();
}

}  // namespace pagequilt::book
