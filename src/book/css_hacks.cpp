#include "book/css_hacks.h"

#include "core/text.h"

namespace pagequilt::book {
namespace {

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

// Where the declaration at `at` that goes ends (after its ";", before its
// "}"), or npos when what stands there is no such declaration: "*" or "_"
// and a name, or a property EPUB forbids; ":"; and a value that reaches
// ";" or "}" before any "{".
std::size_t droppedDeclarationEnd(std::string_view css, std::size_t at) {
  const bool hack = at < css.size() && (css[at] == '*' || css[at] == '_');
  const std::size_t nameBegin = hack ? at + 1 : at;
  std::size_t i = nameBegin;
  while (i < css.size() && (isAsciiLetter(css[i]) || css[i] == '-')) ++i;
  const std::string name = lowerCopy(css.substr(nameBegin, i - nameBegin));
  // Text direction belongs to the markup in EPUB, not to its stylesheets.
  if (name.empty() || !(hack || name == "direction" || name == "unicode-bidi")) {
    return std::string_view::npos;
  }
  while (i < css.size() && isHtmlSpace(css[i])) ++i;
  if (i >= css.size() || css[i] != ':') return std::string_view::npos;
  while (i < css.size()) {
    const std::size_t skipped = skipStringOrComment(css, i);
    if (skipped != i) {
      i = skipped;
    } else if (css[i] == '{') {
      return std::string_view::npos;
    } else if (css[i] == ';') {
      return i + 1;
    } else if (css[i] == '}') {
      return i;
    } else {
      ++i;
    }
  }
  return css.size();
}

}  // namespace

std::string withoutPropertyHacks(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  int depth = 0;
  bool declarationStart = false;  // after "{" or ";" inside a rule
  std::size_t i = 0;
  while (i < css.size()) {
    const std::size_t skipped = skipStringOrComment(css, i);
    if (skipped != i) {
      out.append(css.substr(i, skipped - i));
      i = skipped;
      continue;
    }
    const char c = css[i];
    if (declarationStart && depth > 0) {
      const std::size_t end = droppedDeclarationEnd(css, i);
      if (end != std::string_view::npos) {
        i = end;
        continue;
      }
    }
    if (c == '{') ++depth;
    if (c == '}' && depth > 0) --depth;
    if (c == '{' || c == ';') {
      declarationStart = true;
    } else if (!isHtmlSpace(c)) {
      declarationStart = false;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace pagequilt::book
