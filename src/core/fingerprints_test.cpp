/*
 * Checks that fingerprints of similar strings stay distinct and that the map keeps its entries
 * while its table is rebuilt at larger sizes.
 */
#include "core/fingerprints.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

namespace pagequilt {
namespace {

// Among 100000 fingerprints a chance collision is vanishingly unlikely, so a repeat points to poor
// mixing of text or salt.
TEST(FingerprintsTest, NearNamesAndSaltsGiveDistinctFingerprints) {
  std::unordered_set<std::uint64_t> seen;
  for (std::uint64_t salt = 0; salt < 100; ++salt) {
    for (int n = 0; n < 1000; ++n) {
      ASSERT_TRUE(seen.insert(fingerprintOf("id-" + std::to_string(n), salt)).second)
          << n << " " << salt;
    }
  }
  EXPECT_NE(fingerprintOf(""), fingerprintOf(std::string(1, '\0')));
}

TEST(FingerprintsTest, MapKeepsEveryKeyThroughGrowth) {
  FingerprintMap map;
  // The table starts at 64 slots and doubles when an insertion would pass three quarters, first at
  // the 49th key; 20000 keys end in 32768 slots.
  for (std::uint32_t n = 0; n < 20000; ++n) ASSERT_TRUE(map.add(fingerprintOf("k", n), n));
  EXPECT_FALSE(map.add(fingerprintOf("k", 7), 1)) << "the first value stays";
  map.set(fingerprintOf("k", 8), 99);
  EXPECT_EQ(7u, map.find(fingerprintOf("k", 7)));
  EXPECT_EQ(99u, map.find(fingerprintOf("k", 8)));
  EXPECT_EQ(19999u, map.find(fingerprintOf("k", 19999)));
  EXPECT_EQ(std::nullopt, map.find(fingerprintOf("k", 20000)));
  EXPECT_EQ(20000u, map.size());
  // The key 0 shares a slot's "empty" mark; it is stored all the same.
  EXPECT_TRUE(map.add(0, 5));
  EXPECT_EQ(5u, map.find(0));
}

}  // namespace
}  // namespace pagequilt
