#include "book/resources/css_hacks.h"

#include <array>
#include <optional>
#include <vector>

#include "core/text.h"

namespace pagequilt::book {
namespace {

// Group rules nest this deep at most and :not() this deep; what lies deeper
// is dropped, so that no stylesheet can exhaust the stack.
constexpr int kMaxDepth = 32;

bool isCssSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isNameByte(char c) {
  return isAsciiLetter(c) || isDigit(c) || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Whether a backslash at `at` starts an escape (it does unless a line
// break or the end follows).
bool isEscape(std::string_view css, std::size_t at) {
  return at + 1 < css.size() && css[at] == '\\' && css[at + 1] != '\n' && css[at + 1] != '\r' &&
         css[at + 1] != '\f';
}

// The end of the escape at `at`: up to six hex digits and one space after
// them, or one character.
std::size_t escapeEnd(std::string_view css, std::size_t at) {
  std::size_t i = at + 1;
  if (!isHexDigit(css[i])) return i + 1;
  const std::size_t limit = std::min(css.size(), i + 6);
  while (i < limit && isHexDigit(css[i])) ++i;
  if (i < css.size() && isCssSpace(css[i])) ++i;
  return i;
}

// Whether an identifier starts at `at`.
bool startsIdentifier(std::string_view css, std::size_t at) {
  if (at < css.size() && css[at] == '-') {
    ++at;
    if (at < css.size() && css[at] == '-') return true;
  }
  if (at >= css.size()) return false;
  const char c = css[at];
  return isAsciiLetter(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80 || isEscape(css, at);
}

// The end of the name (name bytes and escapes) that goes on at `at`.
std::size_t nameEnd(std::string_view css, std::size_t at) {
  while (at < css.size()) {
    if (isEscape(css, at)) {
      at = escapeEnd(css, at);
    } else if (isNameByte(css[at])) {
      ++at;
    } else {
      break;
    }
  }
  return at;
}

// The end of the string or comment that begins at `at`, or `at` itself.
std::size_t skipStringOrComment(std::string_view css, std::size_t at) {
  if (css.substr(at, 2) == "/*") {
    const std::size_t end = css.find("*/", at + 2);
    return end == std::string_view::npos ? css.size() : end + 2;
  }
  const char quote = css[at];
  if (quote != '"' && quote != '\'') return at;
  for (std::size_t i = at + 1; i < css.size(); ++i) {
    if (css[i] == '\\') {
      ++i;
    } else if (css[i] == quote || css[i] == '\n') {
      return i + 1;
    }
  }
  return css.size();
}

// Past the whitespace and comments at `at`.
std::size_t skipTrivia(std::string_view css, std::size_t at) {
  while (at < css.size()) {
    if (isCssSpace(css[at])) {
      ++at;
    } else if (css.substr(at, 2) == "/*") {
      at = skipStringOrComment(css, at);
    } else {
      break;
    }
  }
  return at;
}

// Past the whitespace, comments, and the "<!--" and "-->" that hid style
// sheets from very old browsers, between rules.
std::size_t skipRuleTrivia(std::string_view css, std::size_t at) {
  while (true) {
    at = skipTrivia(css, at);
    if (css.substr(at, 4) == "<!--") {
      at += 4;
    } else if (css.substr(at, 3) == "-->") {
      at += 3;
    } else {
      return at;
    }
  }
}

struct BlockEnd {
  std::size_t end;  // past its closing bracket, or the end of the CSS
  bool closed;
};

// The end of the block in (), [] or {} that opens at `at`, with the
// blocks, strings and comments it holds; a closing bracket of another
// kind is a byte like any other inside it.
BlockEnd blockEnd(std::string_view css, std::size_t at) {
  const auto closing = [](char c) { return c == '(' ? ')' : c == '[' ? ']' : '}'; };
  std::vector<char> open{closing(css[at])};
  std::size_t i = at + 1;
  while (i < css.size()) {
    const std::size_t skipped = skipStringOrComment(css, i);
    if (skipped != i) {
      i = skipped;
      continue;
    }
    const char c = css[i];
    if (c == open.back()) {
      open.pop_back();
      if (open.empty()) return {i + 1, true};
    } else if (c == '(' || c == '[' || c == '{') {
      open.push_back(closing(c));
    } else if (c == '\\') {
      ++i;
    }
    ++i;
  }
  return {css.size(), false};
}

// The end of the component at `at`: a string, a comment, a block, an
// escape, or one byte.
std::size_t componentEnd(std::string_view css, std::size_t at) {
  const std::size_t skipped = skipStringOrComment(css, at);
  if (skipped != at) return skipped;
  const char c = css[at];
  if (c == '(' || c == '[' || c == '{') return blockEnd(css, at).end;
  if (c == '\\') return std::min(at + 2, css.size());
  return at + 1;
}

// The first of `stops` at `from` or after it outside strings, comments
// and blocks (a stop that opens a block counts), or the end of the CSS.
std::size_t findTopLevel(std::string_view css, std::size_t from, std::string_view stops) {
  std::size_t i = from;
  while (i < css.size() && stops.find(css[i]) == std::string_view::npos) i = componentEnd(css, i);
  return std::min(i, css.size());
}

// Whether epubcheck's CSS parser reads a selector: Selectors Level 3, with
// :not() of one simple selector, and other functional pseudo-classes whose
// arguments are identifiers, numbers, strings, "+" and "-" (so ":is()",
// ":where()" and ":has()" of anything but names are out), attribute
// selectors without a case flag, and the combinators " ", ">", "+", "~".
class SelectorReader {
 public:
  explicit SelectorReader(std::string_view selector) : css_(selector) {}

  bool readable() {
    at_ = skipTrivia(css_, 0);
    if (atEnd()) return false;
    while (true) {
      if (!compound()) return false;
      const std::size_t before = at_;
      at_ = skipTrivia(css_, at_);
      if (atEnd()) return true;
      if (css_[at_] == '>' || css_[at_] == '+' || css_[at_] == '~') {
        at_ = skipTrivia(css_, at_ + 1);
        if (atEnd()) return false;
      } else if (at_ == before) {
        return false;
      }
    }
  }

 private:
  bool atEnd() const { return at_ >= css_.size(); }

  // Simple selectors with nothing between them.
  bool compound() {
    const std::size_t start = at_;
    while (!atEnd() && !isCssSpace(css_[at_]) && css_.substr(at_, 2) != "/*" &&
           std::string_view(">+~").find(css_[at_]) == std::string_view::npos) {
      if (!simple()) return false;
    }
    return at_ > start;
  }

  bool simple() {
    if (atEnd()) return false;
    switch (css_[at_]) {
      case '#': {
        const std::size_t end = nameEnd(css_, at_ + 1);
        if (end == at_ + 1) return false;
        at_ = end;
        return true;
      }
      case '.':
        if (!startsIdentifier(css_, at_ + 1)) return false;
        at_ = nameEnd(css_, at_ + 1);
        return true;
      case '[':
        return attribute();
      case ':':
        return pseudo();
      default:
        return typeSelector();
    }
  }

  bool nameOrStar() {
    if (!atEnd() && css_[at_] == '*') {
      ++at_;
      return true;
    }
    if (!startsIdentifier(css_, at_)) return false;
    at_ = nameEnd(css_, at_);
    return true;
  }

  // E, *, ns|E, *|E, |E; the bar of "|=" is the attribute selector's.
  bool typeSelector() {
    const bool named = nameOrStar();
    if (!atEnd() && css_[at_] == '|' && css_.substr(at_ + 1, 1) != "=") {
      ++at_;
      return nameOrStar();
    }
    return named;
  }

  bool attribute() {
    at_ = skipTrivia(css_, at_ + 1);
    if (!typeSelector()) return false;
    at_ = skipTrivia(css_, at_);
    if (atEnd()) return false;
    if (css_[at_] == ']') {
      ++at_;
      return true;
    }
    if (css_[at_] == '=') {
      ++at_;
    } else if (std::string_view("~|^$*").find(css_[at_]) != std::string_view::npos &&
               css_.substr(at_ + 1, 1) == "=") {
      at_ += 2;
    } else {
      return false;
    }
    at_ = skipTrivia(css_, at_);
    if (atEnd()) return false;
    if (css_[at_] == '"' || css_[at_] == '\'') {
      const char quote = css_[at_];
      const std::size_t end = skipStringOrComment(css_, at_);
      if (end <= at_ + 1 || css_[end - 1] != quote) return false;
      at_ = end;
    } else if (startsIdentifier(css_, at_)) {
      at_ = nameEnd(css_, at_);
    } else {
      return false;
    }
    at_ = skipTrivia(css_, at_);
    if (atEnd() || css_[at_] != ']') return false;  // a case flag ("i", "s") among others
    ++at_;
    return true;
  }

  bool pseudo() {
    ++at_;
    if (!atEnd() && css_[at_] == ':') ++at_;
    if (!startsIdentifier(css_, at_)) return false;
    const std::size_t name = at_;
    at_ = nameEnd(css_, at_);
    if (atEnd() || css_[at_] != '(') return true;
    ++at_;
    // The validator reads every function whose name begins with "not" as
    // :not().
    if (!hasAtIgnoringCase(css_, name, "not")) return arguments();
    if (++depth_ > kMaxDepth) return false;
    at_ = skipTrivia(css_, at_);
    const bool one = simple();
    --depth_;
    if (!one) return false;
    at_ = skipTrivia(css_, at_);
    if (atEnd() || css_[at_] != ')') return false;
    ++at_;
    return true;
  }

  // The arguments of a functional pseudo-class other than :not().
  bool arguments() {
    while (true) {
      at_ = skipTrivia(css_, at_);
      if (atEnd()) return false;
      const char c = css_[at_];
      if (c == ')') {
        ++at_;
        return true;
      }
      if (startsIdentifier(css_, at_)) {
        at_ = nameEnd(css_, at_);
      } else if (c == '"' || c == '\'') {
        at_ = skipStringOrComment(css_, at_);
      } else if (isDigit(c) || (c == '.' && css_.size() > at_ + 1 && isDigit(css_[at_ + 1]))) {
        while (!atEnd() && (isDigit(css_[at_]) || css_[at_] == '.')) ++at_;
        if (!atEnd() && css_[at_] == '%') {
          ++at_;
        } else {
          at_ = nameEnd(css_, at_);  // a unit, as the n of 2n
        }
      } else if (c == '+' || c == '-') {
        ++at_;
      } else {
        return false;
      }
    }
  }

  std::string_view css_;
  std::size_t at_ = 0;
  int depth_ = 0;
};

// The selector list without the selectors the validator cannot read, each
// kept one as it was written; nothing when none is left.
std::optional<std::string> readableSelectors(std::string_view list) {
  std::vector<std::string_view> kept;
  bool all = true;
  std::size_t from = 0;
  while (true) {
    const std::size_t comma = findTopLevel(list, from, ",");
    const std::string_view selector = list.substr(from, comma - from);
    if (SelectorReader(selector).readable()) {
      kept.push_back(selector);
    } else {
      all = false;
    }
    if (comma >= list.size()) break;
    from = comma + 1;
  }
  if (all) return std::string(list);
  if (kept.empty()) return std::nullopt;
  std::string joined(kept.front());
  for (std::size_t i = 1; i < kept.size(); ++i) joined.append(",").append(kept[i]);
  // A selector that followed a comma brings the space after it.
  const std::size_t first = joined.find_first_not_of(" \t\n\r\f");
  return joined.substr(first == std::string::npos ? joined.size() : first);
}

struct Span {
  std::size_t begin;
  std::size_t end;
};

// The components of a property value: "/" and "," each, strings,
// functions with their arguments, and runs of other bytes between spaces
// (a "!" begins one).
std::vector<Span> valueComponents(std::string_view value) {
  std::vector<Span> components;
  std::size_t i = skipTrivia(value, 0);
  while (i < value.size()) {
    std::size_t end = i + 1;
    if (value[i] != '/' && value[i] != ',') {
      end = i;
      while (end < value.size() && !isCssSpace(value[end]) && value[end] != '/' &&
             value[end] != ',' && (value[end] != '!' || end == i)) {
        end = componentEnd(value, end);
      }
    }
    components.push_back({i, end});
    i = skipTrivia(value, end);
  }
  return components;
}

// The components less a closing "!important"; whether there was one.
bool dropImportant(std::string_view value, std::vector<Span>& components) {
  if (components.empty()) return false;
  const Span last = components.back();
  const std::string_view word = value.substr(last.begin, last.end - last.begin);
  if (equalsIgnoringCase(word, "!important")) {
    components.pop_back();
    return true;
  }
  if (components.size() >= 2 && equalsIgnoringCase(word, "important")) {
    const Span bang = components[components.size() - 2];
    if (value.substr(bang.begin, bang.end - bang.begin) == "!") {
      components.resize(components.size() - 2);
      return true;
    }
  }
  return false;
}

std::string_view text(std::string_view value, Span span) {
  return value.substr(span.begin, span.end - span.begin);
}

// font-size with the CSS-wide keyword the validator rejects replaced by
// what it stands for.
std::string withFontSizeKeyword(std::string_view declaration, std::size_t valueStart) {
  const std::string_view value = declaration.substr(valueStart);
  std::vector<Span> components = valueComponents(value);
  dropImportant(value, components);
  if (components.size() != 1) return std::string(declaration);
  const std::string keyword = lowerCopy(text(value, components[0]));
  std::string_view meaning;
  if (keyword == "initial") {
    meaning = "medium";
  } else if (keyword == "unset" || keyword == "revert" || keyword == "revert-layer") {
    meaning = "inherit";
  } else {
    return std::string(declaration);
  }
  std::string out(declaration.substr(0, valueStart + components[0].begin));
  out.append(meaning).append(declaration.substr(valueStart + components[0].end));
  return out;
}

// What may stand before the size in the font shorthand, as the validator
// reads it: style, variant, weight, "normal", "inherit".
bool isFontPrefix(std::string_view word) {
  constexpr std::array<std::string_view, 17> kPrefixes = {
      "normal", "italic", "oblique", "small-caps", "bold", "bolder", "lighter", "inherit", "100",
      "200",    "300",    "400",     "500",        "600",  "700",    "800",     "900"};
  return isOneOf(lowerCopy(word), kPrefixes);
}

// Whether the validator takes a size in the font shorthand: the size
// keywords, zero, or a number with one of the units below (not rem).
bool validatorTakesShorthandSize(std::string_view size) {
  constexpr std::array<std::string_view, 10> kKeywords = {
      "xx-small", "x-small",  "small",  "medium",  "large",
      "x-large",  "xx-large", "larger", "smaller", "inherit"};
  constexpr std::array<std::string_view, 13> kUnits = {"em", "ex", "px", "pt", "pc", "cm",  "mm",
                                                       "in", "%",  "ch", "vw", "vh", "vmin"};
  const std::string word = lowerCopy(size);
  if (isOneOf(word, kKeywords) || word == "0") return true;
  std::size_t i = 0;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
  const std::size_t digits = i;
  while (i < word.size() && (isDigit(word[i]) || word[i] == '.')) ++i;
  return i > digits && isOneOf(std::string_view(word).substr(i), kUnits);
}

// Whether a size can stand as font-size: a number with a unit, or a
// function (calc(), var(), clamp(), ...).
bool isSizeValue(std::string_view size) {
  std::size_t i = 0;
  if (i < size.size() && (size[i] == '+' || size[i] == '-')) ++i;
  if (i < size.size() && (isDigit(size[i]) || size[i] == '.')) return true;
  return startsIdentifier(size, 0) && size.back() == ')' && size.find('(') == nameEnd(size, 0);
}

// The font shorthand with a size the validator rejects there moved to a
// font-size declaration right after it.
std::string withFontSizeApart(std::string_view declaration, std::size_t valueStart) {
  const std::string_view value = declaration.substr(valueStart);
  std::vector<Span> components = valueComponents(value);
  const bool important = dropImportant(value, components);
  std::size_t size = 0;
  while (size < components.size() && size < 4 && isFontPrefix(text(value, components[size]))) {
    ++size;
  }
  // The size must be followed by a family or a line height to be a size.
  if (size + 1 >= components.size()) return std::string(declaration);
  const std::string_view sizeText = text(value, components[size]);
  if (validatorTakesShorthandSize(sizeText) || !isSizeValue(sizeText)) {
    return std::string(declaration);
  }
  std::string out(declaration.substr(0, valueStart + components[size].begin));
  out.append("medium").append(declaration.substr(valueStart + components[size].end));
  while (!out.empty() && isCssSpace(out.back())) out.pop_back();
  out.append(";font-size:").append(sizeText);
  if (important) out.append(" !important");
  return out;
}

// One declaration (without its ";") as the e-book keeps it, or nothing.
std::optional<std::string> adaptedDeclaration(std::string_view declaration) {
  // "*zoom", "_height", "// a note": old browsers' hacks, or no property.
  if (!startsIdentifier(declaration, 0) || declaration[0] == '_') return std::nullopt;
  const std::size_t nameStop = nameEnd(declaration, 0);
  const std::string name = lowerCopy(declaration.substr(0, nameStop));
  const std::size_t colon = skipTrivia(declaration, nameStop);
  if (colon >= declaration.size() || declaration[colon] != ':') return std::nullopt;
  // Text direction belongs to the markup in EPUB, not to its stylesheets.
  if (name == "direction" || name == "unicode-bidi") return std::nullopt;
  const std::size_t valueStart = colon + 1;
  const std::string_view value = declaration.substr(valueStart);
  // A "}" is no value (a style attribute may hold one).
  if (findTopLevel(value, 0, "}") < value.size()) return std::nullopt;
  std::vector<Span> components = valueComponents(value);
  dropImportant(value, components);
  if (components.empty()) {
    if (!name.starts_with("--")) return std::nullopt;
    // The same nothing, in a form the validator reads.
    std::string out(declaration.substr(0, valueStart));
    out.append("var(--pagequilt-empty,)").append(value);
    return out;
  }
  if (name == "font-size") return withFontSizeKeyword(declaration, valueStart);
  if (name == "font") return withFontSizeApart(declaration, valueStart);
  return std::string(declaration);
}

void adaptDeclarations(std::string_view block, std::string& out) {
  std::size_t i = 0;
  while (i < block.size()) {
    const std::size_t start = skipTrivia(block, i);
    out.append(block.substr(i, start - i));
    if (start >= block.size()) return;
    if (block[start] == ';') {  // a stray one
      i = start + 1;
      continue;
    }
    std::size_t end = start;
    bool nested = false;
    while (end < block.size() && block[end] != ';') {
      if (block[end] == '{') {
        // A rule nested in the block, which ends with its own "}".
        end = blockEnd(block, end).end;
        nested = true;
        break;
      }
      end = componentEnd(block, end);
    }
    if (!nested) {
      if (std::optional<std::string> kept = adaptedDeclaration(block.substr(start, end - start))) {
        out += *kept;
        if (end < block.size()) out += ';';
      }
      if (end < block.size()) ++end;
    }
    i = end;
  }
}

enum class RuleList { kRules, kKeyframes };

// The at-rules whose block holds rules rather than declarations.
constexpr std::array<std::string_view, 8> kGroupRules = {
    "media", "supports",  "document", "-moz-document",
    "layer", "container", "scope",    "starting-style"};

void adaptRules(std::string_view css, RuleList kind, int depth, std::string& out) {
  std::size_t i = 0;
  while (i < css.size()) {
    const std::size_t start = skipRuleTrivia(css, i);
    out.append(css.substr(i, start - i));
    if (start >= css.size()) return;
    const bool atRule = css[start] == '@';
    const std::size_t open = findTopLevel(css, start, atRule ? ";{}" : "{}");
    if (open >= css.size() || css[open] != '{') {
      // A statement at-rule with its ";", a stray "}", or an unfinished rule.
      const std::size_t end = std::min(open + 1, css.size());
      out.append(css.substr(start, end - start));
      i = end;
      continue;
    }
    const BlockEnd block = blockEnd(css, open);
    const std::string_view prelude = css.substr(start, open - start);
    const std::string_view inner =
        css.substr(open + 1, block.end - (block.closed ? 1 : 0) - (open + 1));
    i = block.end;
    if (atRule) {
      const std::string name =
          lowerCopy(css.substr(start + 1, nameEnd(css, start + 1) - start - 1));
      const bool group = isOneOf(name, kGroupRules);
      const bool keyframes = name.ends_with("keyframes");
      if ((group || keyframes) && depth >= kMaxDepth) continue;
      out.append(prelude).append("{");
      if (group || keyframes) {
        adaptRules(inner, group ? RuleList::kRules : RuleList::kKeyframes, depth + 1, out);
      } else {
        adaptDeclarations(inner, out);
      }
    } else {
      if (kind == RuleList::kRules) {
        const std::optional<std::string> selectors = readableSelectors(prelude);
        if (!selectors) continue;
        out.append(*selectors);
      } else {
        out.append(prelude);  // keyframe selectors: "from", "50%"
      }
      out.append("{");
      adaptDeclarations(inner, out);
    }
    if (block.closed) out.append("}");
  }
}

}  // namespace

std::string epubStylesheet(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  adaptRules(css, RuleList::kRules, 0, out);
  return out;
}

std::string epubDeclarations(std::string_view declarations) {
  std::string out;
  out.reserve(declarations.size());
  adaptDeclarations(declarations, out);
  return out;
}

}  // namespace pagequilt::book
