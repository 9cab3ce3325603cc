/*
 * Finds the references of CSS text by searching for "url(" and "@import" in any case, without
 * parsing the rules around them. Small helpers turn a match into a range of offsets, and the
 * rewriting loop copies the text between ranges and puts the callers' answers in their place. A
 * url() is offered whole to one callback first and, if that declines, its reference goes to the
 * other. The listing of imports uses the same helpers but only reads.
 */
#include "book/resources/css_urls.h"

#include "core/text.h"

namespace pagequilt::book {
namespace {

struct Reference {
  bool complete = true;   // false: the CSS ends inside it, and nothing after it is read
  std::size_t begin = 0;  // of the reference's text
  std::size_t end = 0;
  bool quoted = false;
  // The closing quote of a quoted reference; otherwise the delimiter that ended it.
  std::size_t next = 0;  // where the search goes on
};

constexpr Reference kIncomplete{false};

std::size_t skipBlanks(std::string_view css, std::size_t at) {
  while (at < css.size() && (css[at] == ' ' || css[at] == '\t')) ++at;
  return at;
}

// The reference of a url( at `at`.
std::optional<Reference> urlFunctionAt(std::string_view css, std::size_t at) {
  std::size_t begin = skipBlanks(css, at + 4);
  if (begin >= css.size()) return kIncomplete;
  const char quote = css[begin] == '"' || css[begin] == '\'' ? css[begin] : 0;
  if (quote != 0) ++begin;
  const std::size_t end = quote != 0 ? css.find(quote, begin) : css.find_first_of(") \t\n", begin);
  if (end == std::string_view::npos) return kIncomplete;
  std::size_t valueEnd = end;
  if (quote == 0) {
    while (valueEnd > begin && css[valueEnd - 1] == ' ') --valueEnd;
  }
  return Reference{true, begin, valueEnd, quote != 0, end};
}

// The string of an @import at `at`; a url() after @import is found as such.
std::optional<Reference> importStringAt(std::string_view css, std::size_t at) {
  const std::size_t begin = skipBlanks(css, at + 7);
  // No quote here means no string, so "@import url(x)" gives nothing and the rewriting loop meets
  // its "url(" a few bytes later.
  if (begin >= css.size() || (css[begin] != '"' && css[begin] != '\'')) return std::nullopt;
  const std::size_t end = css.find(css[begin], begin + 1);
  if (end == std::string_view::npos) return kIncomplete;
  return Reference{true, begin + 1, end, true, end};
}

// Where the url() function whose reference ends at `next` ends: after its ")".
std::optional<std::size_t> functionEnd(std::string_view css, std::size_t next, bool quoted) {
  // A quoted reference ends on its closing quote, which must be stepped over to reach the ")"; an
  // unquoted one may already end on it.
  const std::size_t close = skipBlanks(css, quoted ? next + 1 : next);
  if (close >= css.size() || css[close] != ')') return std::nullopt;
  return close + 1;
}

}  // namespace

std::string rewriteCssUrls(std::string_view css, const CssReferenceResolver& resolve) {
  return rewriteCssUrls(css, resolve, [](std::string_view) { return std::optional<Value>(); });
}

std::string rewriteCssUrls(std::string_view css, const CssReferenceResolver& resolve,
                           const CssReferenceResolver& replaceFunction) {
  std::string out;
  // Everything before this offset is already in the output or replaced. A reference that no
  // callback answers leaves it alone, so those bytes go out with the next copy.
  std::size_t copied = 0;
  for (std::size_t at = 0; at < css.size(); ++at) {
    std::optional<Reference> reference;
    const bool function = hasAtIgnoringCase(css, at, "url(");
    if (function) {
      reference = urlFunctionAt(css, at);
    } else if (hasAtIgnoringCase(css, at, "@import")) {
      reference = importStringAt(css, at);
    }
    if (!reference) continue;
    // The rest of the text is then copied by the append after the loop.
    if (!reference->complete) break;
    const std::string_view written =
        css.substr(reference->begin, reference->end - reference->begin);
    if (function) {
      const std::optional<std::size_t> end = functionEnd(css, reference->next, reference->quoted);
      std::optional<Value> whole = end ? replaceFunction(written) : std::nullopt;
      if (whole) {
        appendEscapingMarkers(out, css.substr(copied, at - copied));
        whole->writeInCssString(out);
        copied = *end;
        // One less than the end, because the loop's increment adds it back.
        at = *end - 1;
        continue;
      }
    }
    const std::optional<Value> value = resolve(written);
    if (value) {
      appendEscapingMarkers(out, css.substr(copied, reference->begin - copied));
      // Quotes are added only where none were written: url(a.png) gains a pair, while url("a.png")
      // keeps its own, which lie outside the replaced range.
      if (!reference->quoted) out += '"';
      value->writeInCssString(out);
      if (!reference->quoted) out += '"';
      copied = reference->end;
    }
    at = reference->next;
  }
  appendEscapingMarkers(out, css.substr(copied));
  return out;
}

std::vector<CssImport> cssImports(std::string_view css) {
  std::vector<CssImport> imports;
  for (std::size_t at = 0; at < css.size(); ++at) {
    if (!hasAtIgnoringCase(css, at, "@import")) continue;
    std::optional<Reference> reference = importStringAt(css, at);
    std::size_t mediaBegin = reference ? reference->next + 1 : 0;
    const std::size_t begin = skipBlanks(css, at + 7);
    if (!reference && hasAtIgnoringCase(css, begin, "url(")) {
      reference = urlFunctionAt(css, begin);
      // Without a ")" the search gives npos, and npos + 1 wraps to 0, which the check below takes
      // as no import.
      if (reference && reference->complete) mediaBegin = css.find(')', reference->next) + 1;
    }
    if (!reference || !reference->complete || mediaBegin == 0) continue;
    // In '@import "a.css" screen;' the media is what lies between the closing quote and the
    // semicolon, trimmed to "screen".
    const std::size_t end = css.find(';', mediaBegin);
    if (end == std::string_view::npos) break;
    std::string_view media = css.substr(mediaBegin, end - mediaBegin);
    while (!media.empty() && isHtmlSpace(media.front())) media.remove_prefix(1);
    while (!media.empty() && isHtmlSpace(media.back())) media.remove_suffix(1);
    imports.push_back({std::string(css.substr(reference->begin, reference->end - reference->begin)),
                       std::string(media)});
    at = end;
  }
  return imports;
}

}  // namespace pagequilt::book
