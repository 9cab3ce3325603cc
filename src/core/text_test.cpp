/*
 * Checks the caseless helpers against std::string. One test lowers a fixed string; the other
 * builds random short texts and compares each search, at each start position, with the plain
 * search in the lowered copy.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include <random>

namespace pagequilt {
namespace {

TEST(TextTest, LowerCopyLowersOnlyAToZ) {
  // The bytes next to the letter ranges (@, [, ` and {) and those above 0x7F must stay as they
  // are. The explicit length keeps the NUL and the X after it.
  const std::string text("AZaz@[`{\xC0\xC9\xff\0X", 13);
  EXPECT_EQ(std::string("azaz@[`{\xC0\xC9\xff\0x", 13), lowerCopy(text));
}

// The caseless searches must find exactly what the same searches in the
// lowered copy find, for needles with and without a non-letter anchor.
TEST(TextTest, CaselessSearchesAgreeWithSearchesInTheLoweredCopy) {
  const std::string needles[] = {"<a", "<hr", "href=\"", "src=", "</a", "<img", "next", "a", "\""};
  const char alphabet[] = "<aAhHrReEfF=\"sSrcCiImMgGnNxXtT/> \n\xC1";
  // A fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) text += alphabet[random() % (sizeof alphabet - 1)];
    const std::string lowered = lowerCopy(text);
    for (const std::string& needle : needles) {
      SCOPED_TRACE(testing::PrintToString(text) + " / " + needle);
      EXPECT_EQ(lowered.rfind(needle), rfindIgnoringCase(text, needle));
      EXPECT_EQ(lowered == needle, equalsIgnoringCase(text, needle));
      // Going to size() + 1 also tries a start past the end.
      for (std::size_t from = 0; from <= text.size() + 1; ++from) {
        ASSERT_EQ(lowered.find(needle, from), findIgnoringCase(text, needle, from));
        ASSERT_EQ(lowered.rfind(needle, from), rfindIgnoringCase(text, needle, from));
        // compare throws when its position exceeds the size, hence the min; the length condition
        // then rejects needles that would run over the end.
        ASSERT_EQ(lowered.compare(std::min(from, lowered.size()), needle.size(), needle) == 0 &&
                      from + needle.size() <= lowered.size(),
                  hasAtIgnoringCase(text, from, needle));
      }
    }
  }
}

}  // namespace
}  // namespace pagequilt
