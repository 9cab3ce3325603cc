// Compact records of strings seen: a 64-bit fingerprint stands for each
// string, so that a run over a very long book remembers its names in a few
// bytes each instead of their text. Two strings share a fingerprint with a
// chance of about n * n / 2^64 for n strings; callers keep every use of a
// shared fingerprint harmless (a name renamed that needed no renaming).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pagequilt {

// The fingerprint of the text within the space `salt` (say a page's number).
std::uint64_t fingerprintOf(std::string_view text, std::uint64_t salt = 0);

// A map from fingerprints to small numbers in one flat table (open
// addressing): 16 bytes a slot, at most three quarters of them taken.
class FingerprintMap {
 public:
  std::optional<std::uint32_t> find(std::uint64_t key) const;
  // Sets the value of the key, adding the key when it is new.
  void set(std::uint64_t key, std::uint32_t value);
  // Adds the key with the value; false (and nothing changes) when it was there.
  bool add(std::uint64_t key, std::uint32_t value);
  std::size_t size() const { return size_; }

 private:
  struct Slot {
    std::uint64_t key = 0;  // 0: empty; a key of 0 is stored as 1
    std::uint32_t value = 0;
  };
  static std::uint64_t stored(std::uint64_t key) { return key == 0 ? 1 : key; }
  std::size_t slotOf(std::uint64_t key) const;
  void grow();

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace pagequilt
