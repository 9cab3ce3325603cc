// rewriteLinks on arbitrary text. On texts small enough for Boost.Regex it must
// give what the replace with the pattern itself gives. On any text it may touch
// nothing but link targets, the text between an "href=\"" and the next quote:
// every other byte is copied, and a target comes back either unchanged or as
// "#" and a non-empty tail of itself, the dropped head being empty or ending in
// "/" or "#" (what the pattern's two skips can pass over).
#include <optional>
#include <string>
#include <string_view>

#include "core/text.h"
#include "fuzz_check.h"
#include "merge/link_rewrite.h"
#include "support/link_oracle.h"

namespace pagequilt::fuzzing {
namespace {

using test::printable;

constexpr size_t kOracleLimit = 512;
constexpr std::string_view kHref = "href=\"";
// What a rewritten target's kept tail may not hold.
constexpr std::string_view kNotKept = "\"(?!#)";

void checkAgainstBoost(const std::string& body, const std::string& rewritten) {
  std::string expected;
  if (body.size() > kOracleLimit || !test::boostRewrite(body, &expected)) return;
  if (rewritten != expected) {
    reportBroken("rewriteLinks agrees with the page-link pattern",
                 "body: " + printable(body) + "\nBoost:        " + printable(expected) +
                     "\nrewriteLinks: " + printable(rewritten));
  }
}

bool startsTarget(std::string_view lowered, size_t pos) {
  return pos >= kHref.size() && lowered.substr(pos - kHref.size(), kHref.size()) == kHref;
}

bool isExempt(std::string_view loweredTarget) {
  return loweredTarget.starts_with("http") || loweredTarget.starts_with("mailto");
}

// Whether `after` is the target `before` unchanged or rewritten as the pattern allows.
bool targetKept(std::string_view before, std::string_view loweredBefore, std::string_view after) {
  if (after == before) return true;
  if (after.size() < 2 || after[0] != '#' || isExempt(loweredBefore)) return false;
  std::string_view tail = after.substr(1);
  if (!before.ends_with(tail) || tail.find_first_of(kNotKept) != std::string_view::npos) {
    return false;
  }
  std::string_view dropped = before.substr(0, before.size() - tail.size());
  return dropped.empty() || dropped.back() == '/' || dropped.back() == '#';
}

// Where the rewritten body first departs from what rewriting may do, or nothing.
std::optional<std::string> firstLoss(std::string_view body, std::string_view rewritten) {
  const std::string lowered = lowerCopy(body);
  size_t from = 0;
  size_t to = 0;
  while (from < body.size()) {
    size_t quote = startsTarget(lowered, from) ? body.find('"', from) : std::string_view::npos;
    if (quote != std::string_view::npos) {
      size_t rewrittenQuote = rewritten.find('"', to);
      if (rewrittenQuote == std::string_view::npos ||
          !targetKept(body.substr(from, quote - from),
                      std::string_view(lowered).substr(from, quote - from),
                      rewritten.substr(to, rewrittenQuote - to))) {
        return "the target at byte " + std::to_string(from) + " is changed beyond the pattern";
      }
      from = quote + 1;
      to = rewrittenQuote + 1;
      continue;
    }
    if (to >= rewritten.size() || body[from] != rewritten[to]) {
      return "byte " + std::to_string(from) + " outside any target is lost or changed";
    }
    ++from;
    ++to;
  }
  if (to != rewritten.size()) return std::string("the rewritten body has bytes added at its end");
  return std::nullopt;
}

void checkOnlyTargetsChange(const std::string& body, const std::string& rewritten) {
  if (std::optional<std::string> loss = firstLoss(body, rewritten)) {
    reportBroken(
        "rewriting changes nothing but link targets",
        *loss + "\nbody:      " + printable(body) + "\nrewritten: " + printable(rewritten));
  }
}

}  // namespace
}  // namespace pagequilt::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pagequilt::fuzzing;
  const std::string body = asText(data, size);
  const std::string rewritten = pagequilt::rewriteLinks(body);
  checkAgainstBoost(body, rewritten);
  checkOnlyTargetsChange(body, rewritten);
  return 0;
}
