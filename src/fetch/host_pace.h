// How many downloads one host gets at a time, learnt from how it answers.
// A host begins with one, kept for its first few answers; one more is
// opened only while the extra connection makes the whole faster (answers
// per second at the wider level beat those at the narrower one by a tenth)
// and connections are accepted at once; it falls back at once, and grows no
// more, when a connection stalls in connecting, is refused or reset, an
// answer never comes while the others do, the answers per second stop
// growing, or the host asks the client to slow down (429). Never more than
// kMostPerHost. Pure: the client feeds it what it saw, with the times it
// measured.
#pragma once

#include <chrono>
#include <vector>

namespace pagequilt {

inline constexpr int kMostPerHost = 8;

class HostPace {
 public:
  using Duration = std::chrono::duration<double>;

  // The downloads the host may have running now.
  int limit() const { return limit_; }

  // A download that began with `running` downloads to the host under way
  // (itself included) ended with an answer after `total`; `connect` is the
  // time its new connection took to be accepted, or zero when it reused one.
  void answered(int running, Duration total, Duration connect);
  // A connection was refused or reset, or took too long to be accepted.
  void connectionTroubled();
  // A download got no answer while later ones did.
  void starved();
  // The host answered 429 Too Many Requests, or asks for a pause between requests.
  void slowDown();

  // Whether a new connection that took `connect` to be accepted stalled.
  bool connectStalled(Duration connect) const;
  // How long a download may wait for the first byte of its answer while the
  // host has others running before it counts as starved.
  Duration longestFirstByteWait() const;

 private:
  // Answers per second at a level, from the median of its answers.
  struct Level {
    std::vector<double> totals;
    // A connection opened at this level answered: the level's last
    // connection is served, not only the connections before it.
    bool newConnectionAnswered = false;
    double rate() const;
  };
  void fallBack();
  static constexpr std::size_t kSamplesPerLevel = 5;
  static constexpr std::size_t kWarmUpAnswers = 5;

  int limit_ = 1;
  int ceiling_ = kMostPerHost;
  Level levels_[kMostPerHost + 1];
  double fastestConnect_ = -1;
  double slowestAnswer_ = 0;
  std::size_t answers_ = 0;
};

}  // namespace pagequilt
