#include "book/order/reading_order.h"

#include <algorithm>

#include "book/order/next_page.h"
#include "book/page_location.h"

namespace pagequilt::book {
namespace {

constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);

}  // namespace

ReadingOrder::ReadingOrder(BookPages& pages, const PageAddress& start)
    : pages_(pages), scope_(manualScope(start.uri())), origin_(start.origin()) {
  merged_.insert(start.identity());
}

std::optional<ChainEnd> ReadingOrder::arrived(const PageAddress& asked,
                                              const PageAddress& location) {
  // The start page may lead anywhere; after it, a next page that redirects
  // to another host leaves the manual as a link to it would.
  if (pagesRead_ > 0 && location.origin() != origin_) {
    return ChainEnd{"The next page \"" + location.uri() +
                    "\" is on another host; the chain ends here."};
  }
  ++pagesRead_;
  if (location.uri() != asked.uri()) merged_.insert(location.identity());
  origin_ = location.origin();
  if (!contentsSought_ || !contentsPage_.empty()) {
    // Read before the contents: the contents, once read, lists them as read.
    for (const PageAddress* spelling : {&asked, &location}) {
      readBeforeContents_.insert(spelling->identity());
    }
  }
  for (const PageAddress* spelling : {&asked, &location}) {
    const auto listed = listedIndex_.find(spelling->identity());
    if (listed != listedIndex_.end() && !listed_[listed->second].read) {
      listed_[listed->second].read = true;
      --listedUnread_;
      if (listed->second < firstListed_) ++firstRead_;
    }
  }
  return std::nullopt;
}

std::optional<ReadingOrder::Target> ReadingOrder::firstOtherPage(
    const std::vector<std::string>& references, const std::string& base, const std::string& here) {
  for (const std::string& reference : references) {
    PageAddress target = pages_.addressOf(pageAt(reference, base));
    if (target.isPage() && target.identity() != here) return Target{reference, std::move(target)};
  }
  return std::nullopt;
}

std::vector<ReadingOrder::Target> ReadingOrder::otherPages(
    const std::vector<std::string>& references, const std::string& base, const std::string& here) {
  std::vector<Target> targets;
  for (const std::string& reference : references) {
    PageAddress target = pages_.addressOf(pageAt(reference, base));
    if (target.isPage() && target.identity() != here) {
      targets.push_back({reference, std::move(target)});
    }
  }
  return targets;
}

bool ReadingOrder::sameHost(const Target& target, const PageAddress& location) const {
  return target.page.origin() == location.origin();
}

bool ReadingOrder::usable(const Target& target, const PageAddress& location) {
  return target.page.uri().size() <= kMaxPageAddress && sameHost(target, location) &&
         !merged_.contains(target.page.identity());
}

ReadingStep ReadingOrder::next(const html::Document& page, const PageAddress& location,
                               const std::string& base) {
  if (!contentsSought_ || location.identity() == contentsPage_) {
    if (std::optional<ReadingStep> step = findContents(page, location, base)) return *step;
  }
  if (!listed_.empty()) {
    const auto listed = listedIndex_.find(location.identity());
    if (listed != listedIndex_.end() && listed->second > 0) {
      extendContents(page, location, base, listed->second);
    }
    return byContents(page, location, base);
  }
  return byChain(page, location, base);
}

// The start page is the contents, or names the page that is: that page is
// read next, and its list becomes the map.
std::optional<ReadingStep> ReadingOrder::findContents(const html::Document& page,
                                                      const PageAddress& location,
                                                      const std::string& base) {
  const std::string& here = location.identity();
  const bool first = !contentsSought_;
  contentsSought_ = true;
  contentsPage_.clear();
  if (first) {
    const std::optional<std::string> named = namedContentsPage(page, base, location.uri());
    if (named && named->starts_with(scope_) && named->size() <= kMaxPageAddress) {
      PageAddress contents = pages_.addressOf(*named);
      if (contents.identity() != here && merged_.insert(contents.identity()).second) {
        contentsPage_ = contents.identity();
        // Should the contents give no map after all, the chain goes on
        // where the start page said.
        const std::optional<Target> next = firstOtherPage(nextPageCandidates(page), base, here);
        if (next && usable(*next, location)) waiting_.push_back(*next);
        return NextPage{std::move(contents)};
      }
    }
  }
  useContents(location, listedPages(page, location.uri(), base, scope_));
  return std::nullopt;
}

// Adds the page to the map after the entry at index after (npos: first);
// false when the map has it already or is full.
bool ReadingOrder::addListed(const PageAddress& page, std::size_t parent, bool read,
                             std::size_t after) {
  if (listed_.size() > kMaxListedPages) return false;
  // A server's directory address and its index.html are one page.
  if (page.uri().ends_with('/') &&
      listedIndex_.contains(pages_.identityOf(page.uri() + "index.html"))) {
    return false;
  }
  if (!listedIndex_.emplace(page.identity(), listed_.size()).second) return false;
  read = read || readBeforeContents_.contains(page.identity());
  listed_.push_back({page, parent, read});
  if (!read) ++listedUnread_;
  if (after != kNoParent) {
    listed_.back().following = listed_[after].following;
    listed_[after].following = listed_.size() - 1;
  }
  return true;
}

// Each entry hangs below the last entry one level up; the contents page
// itself is the first page listed, beside its top level.
void ReadingOrder::useContents(const PageAddress& location, std::vector<ListedPage> entries) {
  if (entries.empty()) return;
  std::vector<std::size_t> lastAtDepth;
  addListed(location, kNoParent, true, kNoParent);
  for (const ListedPage& entry : entries) {
    const std::size_t depth = std::min<std::size_t>(entry.depth, lastAtDepth.size());
    const std::size_t parent = depth == 0 ? kNoParent : lastAtDepth[depth - 1];
    if (!addListed(pages_.addressOf(entry.uri), parent, false, listed_.size() - 1)) continue;
    lastAtDepth.resize(depth + 1);
    lastAtDepth[depth] = listed_.size() - 1;
  }
  firstListed_ = listed_.size();
  firstRead_ = static_cast<std::size_t>(
      std::count_if(listed_.begin(), listed_.end(), [](const Listed& page) { return page.read; }));
}

// A listed page that lists pages of its own (DocBook's and texinfo's
// chapter contents) places those the map lacks right after itself, below it.
void ReadingOrder::extendContents(const html::Document& page, const PageAddress& location,
                                  const std::string& base, std::size_t at) {
  std::size_t after = at;
  for (const ListedPage& entry : listedPages(page, location.uri(), base, scope_, false)) {
    if (entry.depth > 0) continue;
    const PageAddress listed = pages_.addressOf(entry.uri);
    if (merged_.contains(listed.identity())) continue;
    if (addListed(listed, at, false, after)) after = listed_.size() - 1;
  }
}

const ReadingOrder::Listed* ReadingOrder::nextListed() {
  while (cursor_ < listed_.size() && merged_.contains(listed_[cursor_].page.identity())) {
    cursor_ = listed_[cursor_].following;
  }
  return cursor_ < listed_.size() ? &listed_[cursor_] : nullptr;
}

// The page's own next page (its menu's first subsection first) is taken
// when it is the one the contents puts next or one the contents does not
// list; a listed page out of turn gives way to the contents' next page.
ReadingStep ReadingOrder::byContents(const html::Document& page, const PageAddress& location,
                                     const std::string& base) {
  const std::string& here = location.identity();
  std::vector<Target> candidates = otherPages(firstMenuEntry(page), base, here);
  const std::size_t menuEntries = candidates.size();
  for (Target& target : otherPages(nextPageCandidates(page), base, here)) {
    candidates.push_back(std::move(target));
  }
  const Listed* expected = nextListed();
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (!usable(candidates[i], location)) continue;
    const std::string& identity = candidates[i].page.identity();
    if (expected && identity != expected->page.identity() && listedIndex_.contains(identity)) {
      break;
    }
    // Into the subsections: the node's own next page waits, as without contents.
    if (i < menuEntries && menuEntries < candidates.size()) {
      const Target& after = candidates[menuEntries];
      if (usable(after, location) && after.page.identity() != identity) {
        waiting_.push_back(after);
      }
    }
    merged_.insert(identity);
    return NextPage{candidates[i].page};
  }
  // A node put off while its subsections were read comes first, unless the
  // contents places it later.
  while (!waiting_.empty() && merged_.contains(waiting_.back().page.identity())) {
    waiting_.pop_back();
  }
  if (!waiting_.empty() && (!expected || !listedIndex_.contains(waiting_.back().page.identity()))) {
    return resumeWaiting();
  }
  if (expected) {
    merged_.insert(expected->page.identity());
    return NextPage{expected->page};
  }
  if (!candidates.empty()) return follow(candidates.front(), location);
  return ChainEnd{};
}

// Texinfo's next page is the next node at the same level; a node's
// subsections come first in reading order, and after the last of them the
// reading goes on with the next page of the node above. So a page that
// lists subsections is followed into the first one, and its own next page
// waits until a page names no next page.
ReadingStep ReadingOrder::byChain(const html::Document& page, const PageAddress& location,
                                  const std::string& base) {
  const std::string& here = location.identity();
  const std::optional<Target> next = firstOtherPage(nextPageCandidates(page), base, here);
  const std::optional<Target> child = firstOtherPage(firstMenuEntry(page), base, here);
  if (child && usable(*child, location)) {
    if (next && sameHost(*next, location) && next->page.identity() != child->page.identity()) {
      waiting_.push_back(*next);
    }
    merged_.insert(child->page.identity());
    return NextPage{child->page};
  }
  if (next) return follow(*next, location);
  return resumeWaiting();
}

ReadingStep ReadingOrder::follow(const Target& next, const PageAddress& location) {
  if (next.page.uri().size() > kMaxPageAddress) {
    return ChainEnd{"The next page's address is longer than " + std::to_string(kMaxPageAddress) +
                    " bytes; the chain ends here."};
  }
  if (!sameHost(next, location)) {
    return ChainEnd{"The next page \"" + next.page.uri() +
                    "\" is on another host; the chain ends here."};
  }
  if (!merged_.insert(next.page.identity()).second) {
    return ChainEnd{"The next link \"" + next.reference +
                    "\" leads back to a page merged before; the chain ends here."};
  }
  return NextPage{next.page};
}

ReadingStep ReadingOrder::resumeWaiting() {
  while (!waiting_.empty()) {
    Target resumed = std::move(waiting_.back());
    waiting_.pop_back();
    if (merged_.insert(resumed.page.identity()).second) return NextPage{std::move(resumed.page)};
  }
  return ChainEnd{};
}

std::vector<PageAddress> ReadingOrder::upcoming(std::size_t count) const {
  std::vector<PageAddress> pages;
  for (std::size_t at = cursor_; at < listed_.size() && pages.size() < count;
       at = listed_[at].following) {
    if (!merged_.contains(listed_[at].page.identity())) pages.push_back(listed_[at].page);
  }
  return pages;
}

std::optional<std::size_t> ReadingOrder::contentsParentOf(const PageAddress& page) {
  const auto listed = listedIndex_.find(page.identity());
  if (listed == listedIndex_.end()) return std::nullopt;
  const std::size_t parent = listed_[listed->second].parent;
  if (parent == kNoParent) return std::nullopt;
  return pages_.pageNumberOf(listed_[parent].page.identity());
}

std::optional<Coverage> ReadingOrder::coverage() const {
  if (listed_.empty()) return std::nullopt;
  Coverage coverage;
  coverage.listed = listed_.size();
  for (std::size_t at = 0; at < listed_.size(); at = listed_[at].following) {
    const Listed& page = listed_[at];
    if (page.read) continue;
    ++coverage.missing;
    if (coverage.firstMissing.size() < kMaxMissingNamed) coverage.firstMissing.push_back(page.page);
  }
  return coverage;
}

std::optional<ContentsProgress> ReadingOrder::contentsProgress() const {
  if (listed_.empty()) return std::nullopt;
  return ContentsProgress{listedUnread_, firstListed_, firstRead_};
}

std::string Coverage::summary(std::size_t pagesMerged) const {
  return "Merged " + std::to_string(pagesMerged) + " pages; the contents lists " +
         std::to_string(listed) + ", " +
         (missing == 0 ? std::string("all merged") : std::to_string(missing) + " not merged") + ".";
}

std::optional<std::string> Coverage::shortfall() const {
  if (missing == 0) return std::nullopt;
  std::string sentence = "The contents lists " + std::to_string(missing) +
                         (missing == 1 ? " page" : " pages") + " that the book lacks:";
  for (const PageAddress& page : firstMissing) sentence += " \"" + page.displayName() + "\"";
  if (missing > firstMissing.size()) {
    sentence += " and " + std::to_string(missing - firstMissing.size()) + " more";
  }
  return sentence + ".";
}

}  // namespace pagequilt::book
