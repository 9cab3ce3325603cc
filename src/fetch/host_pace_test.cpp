#include "fetch/host_pace.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pagequilt {
namespace {

using Seconds = HostPace::Duration;
constexpr Seconds kNoConnect{0};

// Answers at the pace's limit, each taking what perAnswer says for the level.
// The first answer at each level comes over the connection opened for it.
template <typename PerAnswer>
void answerRounds(HostPace& pace, int rounds, PerAnswer perAnswer) {
  int opened = 0;
  for (int i = 0; i < rounds; ++i) {
    const int level = pace.limit();
    const bool newConnection = level > opened;
    opened = std::max(opened, level);
    pace.answered(level, Seconds(perAnswer(level)), newConnection ? Seconds(0.001) : kNoConnect);
  }
}

TEST(HostPaceTest, AServerThatAnswersInParallelGetsEightConnections) {
  HostPace pace;
  EXPECT_EQ(1, pace.limit());
  answerRounds(pace, 200, [](int) { return 0.020; });
  EXPECT_EQ(kMostPerHost, pace.limit());
}

TEST(HostPaceTest, AServerThatAnswersOneAtATimeStaysAtOne) {
  HostPace pace;
  // Two at once take twice as long each: no faster as a whole.
  answerRounds(pace, 200, [](int level) { return 0.010 * level; });
  EXPECT_EQ(1, pace.limit());
}

TEST(HostPaceTest, SlowFirstAnswersDoNotMakeOneConnectionLookSlow) {
  HostPace pace;
  // A server whose first answers take longer (its caches cold), then one
  // that serves one request at a time, as Python's http.server does.
  for (int i = 0; i < 5; ++i) pace.answered(1, Seconds(0.010), Seconds(0.001));
  answerRounds(pace, 200, [](int level) { return 0.006 * level; });
  EXPECT_EQ(1, pace.limit());
}

TEST(HostPaceTest, GrowthStopsWhereTheServerStopsGettingFaster) {
  HostPace pace;
  // Three workers: beyond three, each answer waits for a worker.
  answerRounds(pace, 300, [](int level) { return 0.010 * std::max(1.0, level / 3.0); });
  EXPECT_EQ(3, pace.limit());
}

TEST(HostPaceTest, NoGrowthWhileTheNewestConnectionHasNotAnswered) {
  HostPace pace;
  answerRounds(pace, 10, [](int) { return 0.010; });
  ASSERT_EQ(2, pace.limit());
  // A server that serves one connection: the answers come over the first alone.
  for (int i = 0; i < 50; ++i) pace.answered(2, Seconds(0.010), kNoConnect);
  EXPECT_EQ(2, pace.limit());
  pace.starved();
  EXPECT_EQ(1, pace.limit());
}

TEST(HostPaceTest, TroubleFallsBackAtOnceAndForGood) {
  const struct {
    const char* what;
    void (*trouble)(HostPace&);
    int limit;  // after it, from eight
  } cases[] = {
      {"refused or reset", [](HostPace& pace) { pace.connectionTroubled(); }, 4},
      {"starved", [](HostPace& pace) { pace.starved(); }, 7},
      {"429", [](HostPace& pace) { pace.slowDown(); }, 1},
      {"a connection stalled", [](HostPace& pace) { pace.answered(8, Seconds(1.1), Seconds(1.0)); },
       4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HostPace pace;
    pace.answered(1, Seconds(0.020), Seconds(0.001));
    answerRounds(pace, 200, [](int) { return 0.020; });
    ASSERT_EQ(kMostPerHost, pace.limit());
    c.trouble(pace);
    EXPECT_EQ(c.limit, pace.limit());
    answerRounds(pace, 200, [](int) { return 0.020; });
    EXPECT_EQ(c.limit, pace.limit()) << "no growth after trouble";
  }
}

TEST(HostPaceTest, AConnectionStallsWhenItTakesFarLongerThanTheFastest) {
  HostPace pace;
  EXPECT_FALSE(pace.connectStalled(Seconds(0.2)));
  EXPECT_TRUE(pace.connectStalled(Seconds(1.0))) << "a dropped connection's retransmission";
  pace.answered(1, Seconds(0.05), Seconds(0.040));
  EXPECT_FALSE(pace.connectStalled(Seconds(0.150)));
  EXPECT_TRUE(pace.connectStalled(Seconds(0.170)));
}

}  // namespace
}  // namespace pagequilt
