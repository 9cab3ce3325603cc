#include "core/fingerprints.h"

namespace pagequilt {
namespace {

// SplitMix64's finaliser: spreads every input bit over the whole word.
std::uint64_t mixed(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

}  // namespace

std::uint64_t fingerprintOf(std::string_view text, std::uint64_t salt) {
  // FNV-1a over the bytes, each step mixed further, then the length and the
  // salt: a short, dependency-free hash that spreads well enough for tables.
  std::uint64_t hash = 0xcbf29ce484222325ULL ^ mixed(salt + 0x9e3779b97f4a7c15ULL);
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return mixed(hash ^ mixed(text.size()));
}

std::size_t FingerprintMap::slotOf(std::uint64_t key) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = static_cast<std::size_t>(key) & mask;
  while (slots_[at].key != 0 && slots_[at].key != key) at = (at + 1) & mask;
  return at;
}

std::optional<std::uint32_t> FingerprintMap::find(std::uint64_t key) const {
  if (slots_.empty()) return std::nullopt;
  const Slot& slot = slots_[slotOf(stored(key))];
  if (slot.key == 0) return std::nullopt;
  return slot.value;
}

void FingerprintMap::set(std::uint64_t key, std::uint32_t value) {
  if ((size_ + 1) * 4 > slots_.size() * 3) grow();
  Slot& slot = slots_[slotOf(stored(key))];
  if (slot.key == 0) ++size_;
  slot = Slot{stored(key), value};
}

bool FingerprintMap::add(std::uint64_t key, std::uint32_t value) {
  if (find(key)) return false;
  set(key, value);
  return true;
}

void FingerprintMap::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
  for (const Slot& slot : old) {
    if (slot.key != 0) slots_[slotOf(slot.key)] = slot;
  }
}

}  // namespace pagequilt
