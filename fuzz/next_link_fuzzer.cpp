// findNextLink on arbitrary text. On texts small enough for Boost.Regex it must
// give what the pattern itself gives; on any text its target must be the quoted
// value of an "href=\"" in the text, and a next link appended at the very end
// must win, since the last next link of a text is the one followed.
#include <optional>
#include <string>

#include "core/text.h"
#include "fuzz_check.h"
#include "merge/next_link.h"
#include "support/link_oracle.h"

namespace pagequilt::fuzzing {
namespace {

using test::printable;

// Boost backtracks; beyond this it gets slow or gives up.
constexpr size_t kOracleLimit = 512;

std::string shown(const std::optional<std::string>& target) {
  return target ? "\"" + printable(*target) + "\"" : "none";
}

void checkAgainstBoost(const std::string& text, const std::optional<std::string>& target) {
  std::optional<std::string> expected;
  if (text.size() > kOracleLimit || !test::boostNextLink(text, &expected)) return;
  if (target != expected) {
    reportBroken("findNextLink agrees with the next-link pattern",
                 "text: " + printable(text) + "\nBoost: " + shown(expected) +
                     "\nfindNextLink: " + shown(target));
  }
}

void checkTargetIsQuotedValue(const std::string& text, const std::optional<std::string>& target) {
  if (!target) return;
  const bool wellFormed =
      !target->empty() && target->find('"') == std::string::npos &&
      lowerCopy(text).find("href=\"" + lowerCopy(*target) + "\"") != std::string::npos;
  if (!wellFormed) {
    reportBroken("the target is the quoted value of an href in the text",
                 "text: " + printable(text) + "\nfindNextLink: " + shown(target));
  }
}

void checkAppendedLinkWins(const std::string& text) {
  const std::string extended = text + "<a href=\"zz\">next</a>";
  std::optional<std::string> target = findNextLink(extended);
  if (target != "zz") {
    reportBroken("a next link at the end of the text is the one found",
                 "text: " + printable(extended) + "\nfindNextLink: " + shown(target));
  }
}

}  // namespace
}  // namespace pagequilt::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pagequilt::fuzzing;
  const std::string text = asText(data, size);
  const std::optional<std::string> target = pagequilt::findNextLink(text);
  checkAgainstBoost(text, target);
  checkTargetIsQuotedValue(text, target);
  checkAppendedLinkWins(text);
  return 0;
}
