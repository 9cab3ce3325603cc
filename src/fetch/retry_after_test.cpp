/*
 * Checks retryAfterWait against one fixed moment, so that a date's expected wait is its distance
 * from that moment, or zero once it has passed.
 */
#include "fetch/retry_after.h"

#include <gtest/gtest.h>

namespace pagequilt {
namespace {

TEST(RetryAfterTest, SecondsOrADateAsTheWaitFromNow) {
  // Sun, 06 Nov 1994 08:49:37 GMT
  const std::time_t now = 784111777;
  const struct {
    const char* value;
    long long seconds;  // -1: no wait named
  } cases[] = {
      {"0", 0},
      {"1", 1},
      {" 120 ", 120},
      {"99999999999", 999999999},
      {"Sun, 06 Nov 1994 08:49:47 GMT", 10},
      {"Sunday, 06-Nov-94 08:50:37 GMT", 60},
      {"Sun Nov  6 08:49:39 1994", 2},
      {"Sun, 06 Nov 1994 08:00:00 GMT", 0},
      {"", -1},
      {"-5", -1},
      {"1.5", -1},
      {"soon", -1},
      {"Sun, 06 Nov 1994 08:49:47", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::optional<std::chrono::seconds> wait = retryAfterWait(c.value, now);
    // The -1 rows expect no value at all, which differs from the zero wait of "0" or a past date.
    if (c.seconds < 0) {
      EXPECT_FALSE(wait.has_value());
    } else {
      // Ends the test when there is no wait, since the next line dereferences it.
      ASSERT_TRUE(wait.has_value());
      EXPECT_EQ(c.seconds, wait->count());
    }
  }
}

}  // namespace
}  // namespace pagequilt
