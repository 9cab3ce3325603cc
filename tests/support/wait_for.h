// Waiting in a test for what another thread or process does, up to a bound
// that only a broken run reaches.
#pragma once

#include <chrono>
#include <thread>

namespace pagequilt::test {

// Waits up to the bound for the condition; whether it came true.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::seconds bound = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace pagequilt::test
