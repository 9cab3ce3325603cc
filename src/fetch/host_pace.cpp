#include "fetch/host_pace.h"

#include <algorithm>

namespace pagequilt {
namespace {

// Wider must beat narrower by this much to be kept and to grow again.
constexpr double kWorthGrowing = 1.10;
// Less than this and the wider level is given up.
constexpr double kWorthKeeping = 1.05;
// A first connection with nothing to compare it with: TCP's first
// retransmission of a dropped connection comes after a second.
constexpr double kFirstConnectStall = 0.5;
constexpr double kLongestFirstByteWait = 1.0;

}  // namespace

double HostPace::Level::rate() const {
  std::vector<double> sorted = totals;
  std::sort(sorted.begin(), sorted.end());
  const double median = std::max(sorted[sorted.size() / 2], 1e-6);
  return 1 / median;
}

void HostPace::answered(int running, Duration total, Duration connect) {
  slowestAnswer_ = std::max(slowestAnswer_, total.count());
  if (connect.count() > 0) {
    if (connectStalled(connect)) {
      connectionTroubled();
      return;
    }
    fastestConnect_ =
        fastestConnect_ < 0 ? connect.count() : std::min(fastestConnect_, connect.count());
  }
  // A host's first answers are not weighed: the server's first requests and
  // the client's own take longer (caches filled, code loaded, TCP's slow
  // start), which would make one connection look slower than it is.
  if (++answers_ <= kWarmUpAnswers) return;
  if (running < 1 || running > kMostPerHost) return;
  Level& level = levels_[running];
  level.totals.push_back(total.count());
  level.newConnectionAnswered |= connect.count() > 0;
  if (level.totals.size() > 2 * kSamplesPerLevel) level.totals.erase(level.totals.begin());
  if (running != limit_ || level.totals.size() < kSamplesPerLevel) return;
  if (limit_ > 1 && !level.newConnectionAnswered) return;
  // Answers per second of the whole host: the level times the answers of one connection.
  const double gain = limit_ == 1 || levels_[limit_ - 1].totals.empty()
                          ? kWorthGrowing
                          : (limit_ * level.rate()) / ((limit_ - 1) * levels_[limit_ - 1].rate());
  if (gain < kWorthKeeping) {
    fallBack();
  } else if (gain < kWorthGrowing) {
    ceiling_ = limit_;
  } else if (limit_ < ceiling_) {
    ++limit_;
    levels_[limit_] = Level();
  }
}

void HostPace::fallBack() {
  limit_ = std::max(1, limit_ - 1);
  ceiling_ = limit_;
}

void HostPace::connectionTroubled() {
  limit_ = std::max(1, limit_ / 2);
  ceiling_ = limit_;
}

void HostPace::starved() { fallBack(); }

void HostPace::slowDown() {
  limit_ = 1;
  ceiling_ = 1;
}

bool HostPace::connectStalled(Duration connect) const {
  if (fastestConnect_ < 0) return connect.count() > kFirstConnectStall;
  return connect.count() > std::max(4 * fastestConnect_, fastestConnect_ + 0.1);
}

HostPace::Duration HostPace::longestFirstByteWait() const {
  return Duration(std::max(kLongestFirstByteWait, 8 * slowestAnswer_));
}

}  // namespace pagequilt
