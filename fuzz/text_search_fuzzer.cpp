// The case-ignoring searches of core/text on arbitrary text: each must give
// the position that the plain search in lowerCopy of the text gives. The input
// is a byte that chooses the needle's length, two bytes that choose the start
// position, the needle (lowered, as the searches require), then the text.
#include <algorithm>
#include <string>
#include <string_view>

#include "core/text.h"
#include "fuzz_check.h"
#include "support/link_oracle.h"

namespace pagequilt::fuzzing {
namespace {

using test::printable;

constexpr size_t kMaxNeedle = 8;

void expectSamePosition(size_t actual, size_t expected, const char* search,
                        const std::string& needle, const std::string& text, size_t from) {
  if (actual == expected) return;
  reportBroken("case-ignoring searches agree with searches in the lowered copy",
               std::string(search) + " of \"" + printable(needle) + "\" from " +
                   std::to_string(from) + " in \"" + printable(text) + "\": got " +
                   std::to_string(actual) + ", the lowered copy gives " + std::to_string(expected));
}

}  // namespace
}  // namespace pagequilt::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pagequilt::fuzzing;
  using pagequilt::lowerCopy;
  constexpr size_t kHeader = 3;
  if (size < kHeader) return 0;
  const size_t needleSize = std::min<size_t>(data[0] % (kMaxNeedle + 1), size - kHeader);
  const std::string needle = lowerCopy(asText(data + kHeader, needleSize));
  const std::string text = asText(data + kHeader + needleSize, size - kHeader - needleSize);
  const std::string lowered = lowerCopy(text);
  // Up to one past the end, where every search must fail cleanly.
  const size_t from = (data[1] * 256u + data[2]) % (text.size() + 2);

  expectSamePosition(pagequilt::findIgnoringCase(text, needle, from), lowered.find(needle, from),
                     "find", needle, text, from);
  expectSamePosition(pagequilt::rfindIgnoringCase(text, needle), lowered.rfind(needle), "rfind",
                     needle, text, from);
  expectSamePosition(pagequilt::rfindIgnoringCase(text, needle, from), lowered.rfind(needle, from),
                     "rfind up to", needle, text, from);
  const bool at = pagequilt::hasAtIgnoringCase(text, from, needle);
  const bool expectedAt =
      from <= lowered.size() && lowered.compare(from, needle.size(), needle) == 0;
  expectSamePosition(at, expectedAt, "hasAt", needle, text, from);
  return 0;
}
