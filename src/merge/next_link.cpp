// Equivalent to regex_match of kNextLinkPattern (perl, icase) over the whole
// text, returning group 1; links_differential_test checks it against Boost.Regex.
//
// Why the positions below decide the match: the target of an "href=\"" is the
// text up to the next quote, and the lazy ".*?" then only needs some closer
// "> ?next ?</a ?>" after that quote, so a target qualifies when it is not
// empty and its quote stands before the last closer of the text. The greedy
// leading ".*" makes the match start at the rightmost "<a" that leaves room for
// one character before a qualifying "href"; from there the lazy ".+?" takes the
// first qualifying "href". Each step is a forward or backward search of the
// text itself that ignores letter case, so no lowered copy of a page is made.
#include "merge/next_link.h"

#include <algorithm>
#include <vector>

#include "core/text.h"
#include "merge/link_patterns.h"

namespace pagequilt {
namespace {

constexpr std::string_view kWord = "next";

struct Target {
  size_t begin;  // just after "href=\""
  size_t end;    // the closing quote
};

size_t skipSpace(std::string_view text, size_t pos) {
  return hasAtIgnoringCase(text, pos, " ") ? pos + 1 : pos;
}

// Where the closer "> ?next ?</a ?>" around the word at `word` begins, if the word has one.
std::optional<size_t> closerAround(std::string_view text, size_t word) {
  size_t after = skipSpace(text, word + kWord.size());
  if (!hasAtIgnoringCase(text, after, kLinkClose)) return std::nullopt;
  if (!hasAtIgnoringCase(text, skipSpace(text, after + kLinkClose.size()), ">")) {
    return std::nullopt;
  }
  if (word >= 1 && text[word - 1] == '>') return word - 1;
  if (word >= 2 && text[word - 1] == ' ' && text[word - 2] == '>') return word - 2;
  return std::nullopt;
}

// Occurrences of "next" never overlap, so the last word with a closer gives the last closer.
std::optional<size_t> lastCloser(std::string_view text) {
  for (size_t word = rfindIgnoringCase(text, kWord); word != std::string_view::npos;
       word = word == 0 ? std::string_view::npos : rfindIgnoringCase(text, kWord, word - 1)) {
    if (auto closer = closerAround(text, word)) return closer;
  }
  return std::nullopt;
}

// The non-empty targets whose quote stands before `closer`, in text order. A
// later "href=\"" always has its target's quote later, so the walk stops at the
// first quote that is missing or too late.
std::vector<Target> targetsBefore(std::string_view text, size_t closer) {
  std::vector<Target> targets;
  for (size_t href = findIgnoringCase(text, kHref); href != std::string_view::npos;
       href = findIgnoringCase(text, kHref, href + kHref.size())) {
    size_t begin = href + kHref.size();
    size_t quote = text.find('"', begin);
    if (quote == std::string_view::npos || quote >= closer) break;
    if (quote > begin) targets.push_back({begin, quote});
  }
  return targets;
}

// "<a", at least one character, then "href=\"": the link opening must end this
// far before the target.
constexpr size_t kMinOpenToTarget = kLinkOpen.size() + 1 + kHref.size();

}  // namespace

std::optional<std::string> findNextLink(std::string_view text) {
  std::optional<size_t> closer = lastCloser(text);
  if (!closer) return std::nullopt;
  std::vector<Target> targets = targetsBefore(text, *closer);
  if (targets.empty() || targets.back().begin < kMinOpenToTarget) return std::nullopt;
  size_t open = rfindIgnoringCase(text, kLinkOpen, targets.back().begin - kMinOpenToTarget);
  if (open == std::string_view::npos) return std::nullopt;
  auto first = std::find_if(targets.begin(), targets.end(), [&](const Target& target) {
    return target.begin >= open + kMinOpenToTarget;
  });
  return std::string(text.substr(first->begin, first->end - first->begin));
}

}  // namespace pagequilt
