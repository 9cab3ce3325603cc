// Equivalent to regex_replace of kPageLinkPattern (perl, icase) with
// kPageLinkFormat under format_all; links_differential_test checks it against
// Boost.Regex.
//
// Why the positions below decide each match: everything after "href=\"" in the
// pattern depends only on where that target begins, so a target either can end
// a match or cannot, whatever "<a" began it. The leftmost match therefore
// starts at the first "<a" and takes the first usable target after it; when
// that "<a" has none, no later "<a" has one either. Each search cursor only
// moves forward, so the work stays linear in the body however hostile it is.
#include "merge/link_rewrite.h"

#include <optional>

#include "core/text.h"
#include "merge/link_patterns.h"

namespace pagequilt {
namespace {

// What the kept part of a target may not hold (the pattern's "[^\"(?!#)]").
constexpr std::string_view kNotKept = "\"(?!#)";
constexpr size_t kNone = std::string_view::npos;

// The next occurrence of one character at or after a position, for positions
// asked in nondecreasing order: an answer is reused until a position passes it,
// so a long stretch without the character is scanned once.
class ForwardFinder {
 public:
  ForwardFinder(std::string_view text, char wanted) : text_(text), wanted_(wanted) {}

  size_t from(size_t pos) {
    if (!asked_ || pos < askedFrom_ || (found_ != kNone && pos > found_)) {
      asked_ = true;
      askedFrom_ = pos;
      found_ = text_.find(wanted_, pos);
    }
    return found_;
  }

 private:
  std::string_view text_;
  char wanted_;
  bool asked_ = false;
  size_t askedFrom_ = 0;
  size_t found_ = kNone;
};

// One match: group 1 is [open, target), group 2 [kept, quote), group 3 [quote, end).
struct LinkMatch {
  size_t open;
  size_t target;
  size_t kept;
  size_t end;
};

// Where group 2 begins for the target [begin, quote), if it can begin anywhere.
// The skips are tried in the pattern's order: nothing, then up to a "#" (only the
// last forbidden character can be that "#"), then past the last usable "/".
std::optional<size_t> keptStart(std::string_view target, size_t begin) {
  size_t forbidden = target.find_last_of(kNotKept);
  if (forbidden == kNone) {
    if (target.empty()) return std::nullopt;
    return begin;
  }
  bool fragmentLeft = forbidden + 1 < target.size();
  if (target[forbidden] == '#' && forbidden > 0 && fragmentLeft) return begin + forbidden + 1;
  if (target.size() < 2) return std::nullopt;
  size_t slash = target.find_last_of('/', target.size() - 2);
  if (slash != kNone && slash > forbidden) return begin + slash + 1;
  return std::nullopt;
}

class LinkScanner {
 public:
  explicit LinkScanner(std::string_view body)
      : body_(body), quotes_(body_, '"'), tagEnds_(body_, '>'), tagStarts_(body_, '<') {}

  // The leftmost match starting at or after `from`, or nothing when none is left.
  std::optional<LinkMatch> next(size_t from) {
    size_t open = findIgnoringCase(body_, kLinkOpen, from);
    if (open == kNone) return std::nullopt;
    for (size_t href = findIgnoringCase(body_, kHref, open + kLinkOpen.size() + 1); href != kNone;
         href = findIgnoringCase(body_, kHref, href + kHref.size())) {
      if (auto match = matchFromTarget(open, href + kHref.size())) return match;
    }
    return std::nullopt;
  }

 private:
  std::optional<LinkMatch> matchFromTarget(size_t open, size_t target) {
    if (hasAtIgnoringCase(body_, target, "http") || hasAtIgnoringCase(body_, target, "mailto")) {
      return std::nullopt;
    }
    size_t quote = quotes_.from(target);
    if (quote == kNone) return std::nullopt;
    auto kept = keptStart(body_.substr(target, quote - target), target);
    if (!kept) return std::nullopt;
    auto end = linkEnd(quote);
    if (!end) return std::nullopt;
    return LinkMatch{open, target, *kept, *end};
  }

  // End of group 3 ("\"[^>]*>[^<]+</a.?>") starting at the quote; each part has
  // exactly one way to match, and ".?" takes a character when it can.
  std::optional<size_t> linkEnd(size_t quote) {
    size_t tagEnd = tagEnds_.from(quote + 1);
    if (tagEnd == kNone) return std::nullopt;
    size_t textEnd = tagStarts_.from(tagEnd + 1);
    if (textEnd == kNone || textEnd == tagEnd + 1) return std::nullopt;
    if (!hasAtIgnoringCase(body_, textEnd, kLinkClose)) return std::nullopt;
    size_t after = textEnd + kLinkClose.size();
    if (after + 1 < body_.size() && body_[after + 1] == '>') return after + 2;
    if (after < body_.size() && body_[after] == '>') return after + 1;
    return std::nullopt;
  }

  std::string_view body_;
  ForwardFinder quotes_;
  ForwardFinder tagEnds_;
  ForwardFinder tagStarts_;
};

}  // namespace

std::string rewriteLinks(std::string_view body) {
  LinkScanner scanner(body);
  std::string result;
  result.reserve(body.size() + body.size() / 32);
  size_t copied = 0;
  while (auto match = scanner.next(copied)) {
    result.append(body.substr(copied, match->target - copied));
    result += '#';
    result.append(body.substr(match->kept, match->end - match->kept));
    copied = match->end;
  }
  result.append(body.substr(copied));
  return result;
}

}  // namespace pagequilt
