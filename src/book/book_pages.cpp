#include "book/book_pages.h"

namespace pagequilt::book {
namespace {

std::string nameWithSuffix(const std::string& name, std::uint32_t suffix) {
  return suffix == 0 ? name : name + "-" + std::to_string(suffix);
}

}  // namespace

std::uint32_t BookPages::claimName(const std::string& wanted) {
  const std::uint64_t key = fingerprintOf(wanted);
  const std::optional<std::uint32_t> next = names_.find(key);
  if (!next) {
    names_.set(key, 2);
    return 0;
  }
  // Remembering where the search for a free suffix stopped keeps an id that
  // every page repeats from costing a walk over all its earlier suffixes.
  for (std::uint32_t n = *next;; ++n) {
    if (names_.add(fingerprintOf(wanted + "-" + std::to_string(n)), 2)) {
      names_.set(key, n + 1);
      return n;
    }
  }
}

std::string BookPages::uniqueName(const std::string& wanted) {
  return nameWithSuffix(wanted, claimName(wanted));
}

std::string BookPages::beginPage(const std::string& identity, const std::string& wantedAnchor) {
  anchors_.push_back(uniqueName(wantedAnchor));
  pageByIdentity_.emplace(identity, anchors_.size() - 1);
  return anchors_.back();
}

void BookPages::sameAs(const std::string& identity, const std::string& first) {
  if (const std::optional<std::size_t> page = pageNumberOf(first)) {
    pageByIdentity_.emplace(identity, *page);
  }
}

std::optional<std::size_t> BookPages::pageNumberOf(const std::string& identity) const {
  const auto page = pageByIdentity_.find(identity);
  if (page == pageByIdentity_.end()) return std::nullopt;
  return page->second;
}

std::string BookPages::claimId(const std::string& id) {
  const std::uint32_t suffix = claimName(id);
  // The first of a repeated id is the one links reach.
  ids_.add(fingerprintOf(id, anchors_.size()), suffix);
  return nameWithSuffix(id, suffix);
}

std::optional<std::string> BookPages::idName(std::size_t page, const std::string& id) const {
  const std::optional<std::uint32_t> suffix = ids_.find(fingerprintOf(id, page + 1));
  if (!suffix) return std::nullopt;
  return nameWithSuffix(id, *suffix);
}

PageAddress BookPages::addressOf(const std::string& uri) {
  // Enough recent pages for the links of any page; the oldest answers go
  // all at once, which is simpler than tracking their age.
  constexpr std::size_t kRememberedIdentities = 1024;
  const auto known = addressByUri_.find(uri);
  if (known != addressByUri_.end()) return known->second;
  if (addressByUri_.size() >= kRememberedIdentities) addressByUri_.clear();
  return addressByUri_.emplace(uri, PageAddress(uri)).first->second;
}

}  // namespace pagequilt::book
