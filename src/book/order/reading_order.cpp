#include "book/order/reading_order.h"

#include <algorithm>
#include <numeric>

#include "book/order/next_page.h"
#include "book/order/read_page.h"
#include "book/page_location.h"
#include "core/fingerprints.h"

namespace pagequilt::book {
namespace {

constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);
// Of a page parsed ahead, the pages of its own list that are kept to fetch ahead.
constexpr std::size_t kMostForeseen = 64;

}  // namespace

ReadingOrder::ReadingOrder(BookPages& pages, const PageAddress& start, bool whole)
    : pages_(pages),
      start_(start),
      whole_(whole),
      scope_(manualScope(start.uri())),
      origin_(start.origin()) {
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
  bool listed = false;
  for (const PageAddress* spelling : {&asked, &location}) {
    foreseen_.erase(spelling->identity());
    const auto entry = listedIndex_.find(spelling->identity());
    if (entry == listedIndex_.end()) continue;
    listed = true;
    if (!listed_[entry->second].read) {
      listed_[entry->second].read = true;
      --listedUnread_;
      if (entry->second < firstListed_) ++firstRead_;
    }
  }
  if (!listed && !listed_.empty() && lastRead_ && beyond_++ == 0) leftFrom_ = lastRead_;
  arrivedByMap_ = asked.identity() == placedByMap_;
  arrivals_.push_back(
      {asked.identity(),
       location.identity() == asked.identity() ? std::string() : location.identity(),
       arrivedByMap_});
  lastRead_ = location;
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

ReadingStep ReadingOrder::next(const ReadPage& page, const PageAddress& location,
                               const std::string& base) {
  noteSpecialPages(page, base);
  if (!contentsSought_)
    part_ =
        !previousPageCandidates(page.document).empty() || !page.neighbours.parentCandidates.empty();
  if (!contentsSought_ || location.identity() == contentsPage_) {
    if (std::optional<ReadingStep> step = findContents(page, location, base)) return *step;
  }
  const auto listed = listedIndex_.find(location.identity());
  if (listed != listedIndex_.end() && listed->second > 0) {
    extendContents(page, location, base, listed->second);
  }
  return choose(page, location, base);
}

void ReadingOrder::noteSpecialPages(const ReadPage& page, const std::string& base) {
  const SpecialPages named = resolvedSpecialPages(page.specialLinks, base);
  for (const std::string& uri : named.indexes) {
    if (indexPages_.size() < kMaxSpecialPages) indexPages_.insert(pages_.identityOf(uri));
  }
  for (const std::string& uri : named.contents) {
    if (contentsPages_.size() < kMaxSpecialPages) contentsPages_.insert(pages_.identityOf(uri));
  }
}

bool ReadingOrder::isSpecial(const std::string& identity) const {
  return indexPages_.contains(identity) || contentsPages_.contains(identity);
}

bool ReadingOrder::mapTrusted() const {
  return disagreements_ < kMinDisagreements || disagreements_ <= agreements_;
}

// The start page is the contents, or names the page that is: that page is
// read next, and its list becomes the map.
std::optional<ReadingStep> ReadingOrder::findContents(const ReadPage& page,
                                                      const PageAddress& location,
                                                      const std::string& base) {
  const std::string& here = location.identity();
  const bool first = !contentsSought_;
  contentsSought_ = true;
  contentsPage_.clear();
  if (first && !part_) {
    const std::optional<std::string> named = namedContentsPage(page.document, base, location.uri());
    if (named && named->starts_with(scope_) && named->size() <= kMaxPageAddress) {
      PageAddress contents = pages_.addressOf(*named);
      if (contents.identity() != here && merged_.insert(contents.identity()).second) {
        contentsPage_ = contents.identity();
        // Should the contents give no map after all, the chain goes on
        // where the start page said.
        const std::optional<Target> next =
            firstOtherPage(page.neighbours.nextCandidates, base, here);
        if (next && usable(*next, location)) waiting_.push_back(*next);
        return NextPage{std::move(contents)};
      }
    }
  }
  useContents(location, listedPages(page.document, location.uri(), base, scope_));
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
// chapter contents) places those the map lacks right after itself, below it,
// when the chain goes on into them or names no next page; a list the chain
// passes by (links to samples in a chapter's text) is no part of the map.
// The pages the page lists of its own that reading it adds to the map.
std::vector<PageAddress> ReadingOrder::ownListing(const ReadPage& page, const PageAddress& location,
                                                  const std::string& base) {
  std::vector<PageAddress> entries;
  std::unordered_set<std::string> identities;
  for (const ListedPage& entry : listedPages(page.document, location.uri(), base, scope_, false)) {
    if (entry.depth > 0) continue;
    PageAddress listed = pages_.addressOf(entry.uri);
    if (merged_.contains(listed.identity())) continue;
    identities.insert(listed.identity());
    entries.push_back(std::move(listed));
  }
  if (entries.empty()) return entries;
  std::vector<Target> named = otherPages(page.neighbours.nextCandidates, base, location.identity());
  for (Target& child : otherPages(page.neighbours.firstMenuEntry, base, location.identity())) {
    named.push_back(std::move(child));
  }
  const bool followed =
      named.empty() || std::any_of(named.begin(), named.end(), [&](const Target& target) {
        return identities.contains(target.page.identity());
      });
  if (!followed) entries.clear();
  return entries;
}

void ReadingOrder::extendContents(const ReadPage& page, const PageAddress& location,
                                  const std::string& base, std::size_t at) {
  std::size_t after = at;
  for (const PageAddress& entry : ownListing(page, location, base)) {
    if (addListed(entry, at, false, after)) after = listed_.size() - 1;
  }
}

// What reading the page will list of its own, once its tree is at hand:
// found once, as the page comes up again and again among those to come.
const std::vector<PageAddress>& ReadingOrder::foreseenListing(const PageAddress& page,
                                                              const ParsedAhead& parsedAhead) {
  static const std::vector<PageAddress> kNone;
  const auto known = foreseen_.find(page.identity());
  if (known != foreseen_.end()) return known->second;
  const ReadPage* read = parsedAhead ? parsedAhead(page) : nullptr;
  if (read == nullptr) return kNone;
  // Where the fetch will lead is not known yet: the page's own address stands for it.
  std::vector<PageAddress> listing = ownListing(*read, page, read->baseFor(page.uri()));
  // Enough for the pages fetched ahead: a page that lists a hundred thousand
  // of its own must not hold them twice for each page ahead.
  if (listing.size() > kMostForeseen) listing.erase(listing.begin() + kMostForeseen, listing.end());
  return foreseen_.emplace(page.identity(), std::move(listing)).first->second;
}

// The first page the map lists that is not read yet, special pages left out.
const ReadingOrder::Listed* ReadingOrder::nextListed() {
  while (cursor_ < listed_.size() && (merged_.contains(listed_[cursor_].page.identity()) ||
                                      isSpecial(listed_[cursor_].page.identity()))) {
    cursor_ = listed_[cursor_].following;
  }
  return cursor_ < listed_.size() ? &listed_[cursor_] : nullptr;
}

// The first index page the map lists that is not read yet.
const ReadingOrder::Listed* ReadingOrder::nextIndex() const {
  for (std::size_t at = 0; at < listed_.size(); at = listed_[at].following) {
    const std::string& identity = listed_[at].page.identity();
    if (!merged_.contains(identity) && indexPages_.contains(identity)) return &listed_[at];
  }
  return nullptr;
}

// The page the map lists right after the page with the identity, of those
// not read yet; nothing when the map does not list it, or the next of them
// lies further than kSuccessorReach entries on (a chain that reads the map
// backwards costs no walk over all of it at every page).
const ReadingOrder::Listed* ReadingOrder::successorOf(const std::string& identity) const {
  const auto listed = listedIndex_.find(identity);
  if (listed == listedIndex_.end()) return nullptr;
  std::size_t steps = 0;
  for (std::size_t at = listed_[listed->second].following;
       at < listed_.size() && steps++ < kSuccessorReach; at = listed_[at].following) {
    const std::string& other = listed_[at].page.identity();
    if (!merged_.contains(other) && !isSpecial(other)) return &listed_[at];
  }
  return nullptr;
}

// Counts whether the one next page a page names is the one the map puts
// after it.
void ReadingOrder::compareWithMap(const std::string& here, const Target& next) {
  if (!listedIndex_.contains(next.page.identity())) return;
  const Listed* successor = successorOf(here);
  if (!successor) return;
  if (successor->page.identity() == next.page.identity()) {
    ++agreements_;
  } else {
    ++disagreements_;
  }
}

bool ReadingOrder::leavesPart(const Target& next) const {
  return part_ && !whole_ && !listed_.empty() && !listedIndex_.contains(next.page.identity());
}

std::vector<ReadingOrder::Target> ReadingOrder::distinctTargets(std::vector<Target> targets) const {
  std::vector<Target> distinct;
  std::unordered_set<std::string> seen;
  for (Target& target : targets) {
    if (seen.insert(target.page.identity()).second) distinct.push_back(std::move(target));
  }
  return distinct;
}

ReadingStep ReadingOrder::take(const Target& next) {
  merged_.insert(next.page.identity());
  return NextPage{next.page};
}

// The page's next page when it names one; where it names several, the one
// the map puts next. Texinfo's next page is the next node at the same level;
// a node's subsections come first in reading order, and after the last of
// them the reading goes on with the next page of the node above. So a page
// that lists subsections is followed into the first one (unless the map puts
// another page there), and its own next page waits.
ReadingStep ReadingOrder::choose(const ReadPage& page, const PageAddress& location,
                                 const std::string& base) {
  const std::string& here = location.identity();
  std::vector<Target> named = distinctTargets(otherPages(page.neighbours.declaredNext, base, here));
  if (named.empty()) named = otherPages(page.neighbours.nextCandidates, base, here);
  const bool followMap = !listed_.empty() && mapTrusted();
  const Listed* expected = nullptr;
  if (followMap) expected = listedIndex_.contains(here) ? successorOf(here) : nextListed();
  const auto isExpected = [&](const Target& target) {
    return expected && target.page.identity() == expected->page.identity();
  };
  const std::optional<Target> child = firstOtherPage(page.neighbours.firstMenuEntry, base, here);
  if (child && usable(*child, location) &&
      (!expected || isExpected(*child) || !listedIndex_.contains(child->page.identity()))) {
    if (!named.empty() && sameHost(named.front(), location) &&
        named.front().page.identity() != child->page.identity()) {
      waiting_.push_back(named.front());
    }
    return take(*child);
  }
  // Of several next pages, the first that the map puts next or does not
  // list (a subsection below its depth); a listed page out of turn gives
  // way to the map's next page.
  std::optional<Target> chosen;
  for (const Target& target : named) {
    if (!usable(target, location)) continue;
    if (named.size() > 1 && expected && !isExpected(target) &&
        listedIndex_.contains(target.page.identity())) {
      chosen = Target{expected->page.uri(), expected->page};
    } else {
      chosen = target;
    }
    break;
  }
  if (!chosen) return goOn(named, location);
  if (named.size() == 1) compareWithMap(here, *chosen);
  if (leavesPart(*chosen)) {
    return ChainEnd{"The next page \"" + chosen->page.displayName() +
                    "\" is not in the contents of \"" + start_.displayName() +
                    "\"; the book ends here (--whole to go on)."};
  }
  return take(*chosen);
}

// Where the chain does not go on: a node put off while its subsections were
// read (unless the map places it later), the map's next page, the indexes,
// or the end, said where a next page named could not be taken.
ReadingStep ReadingOrder::goOn(const std::vector<Target>& named, const PageAddress& location) {
  while (!waiting_.empty() && merged_.contains(waiting_.back().page.identity())) {
    waiting_.pop_back();
  }
  const bool followMap = !listed_.empty() && mapTrusted();
  const Listed* expected = followMap ? nextListed() : nullptr;
  if (!waiting_.empty() && (!expected || !listedIndex_.contains(waiting_.back().page.identity()))) {
    return resumeWaiting();
  }
  if (expected) return placeByMap(expected->page);
  if (const Listed* index = followMap ? nextIndex() : nullptr) return placeByMap(index->page);
  if (!named.empty()) return follow(named.front(), location);
  return ChainEnd{};
}

ReadingStep ReadingOrder::placeByMap(const PageAddress& page) {
  merged_.insert(page.identity());
  placedByMap_ = page.identity();
  return NextPage{page};
}

ReadingStep ReadingOrder::failed(const PageAddress& page) {
  if (!listedIndex_.contains(page.identity())) {
    ++failedUnlisted_;
    if (failedNamed_.size() < kMaxMissingNamed) failedNamed_.push_back(page);
  }
  return goOn({}, page);
}

std::optional<std::uint64_t> repeatKeyOf(const html::Document& page) {
  // The title and the text of the whole body, navigation and all.
  const std::string text = html::collapsedText(page.body());
  if (text.size() < kMinRepeatedText) return std::nullopt;
  return fingerprintOf(text, fingerprintOf(html::collapsedText(page.head())));
}

std::optional<std::string> ReadingOrder::repeated(std::optional<std::uint64_t> repeatKey,
                                                  const PageAddress& location) {
  // Only a page the map placed is judged: pages the chain names in turn are
  // the manual's own, however alike (a reference's two overloads).
  if (!repeatKey) return std::nullopt;
  const auto [first, added] = texts_.emplace(*repeatKey, location.identity());
  if (added || first->second == location.identity() || !arrivedByMap_) return std::nullopt;
  return first->second;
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

std::vector<PageAddress> ReadingOrder::upcoming(std::size_t count, const ParsedAhead& parsedAhead) {
  std::vector<PageAddress> pages;
  std::unordered_set<std::string> foreseen;
  for (std::size_t at = cursor_; at < listed_.size() && pages.size() < count;
       at = listed_[at].following) {
    const Listed& listed = listed_[at];
    const std::string& identity = listed.page.identity();
    if (isSpecial(identity)) continue;
    // Placed but not read yet: the page the order named next; its own list still comes.
    if (!merged_.contains(identity)) pages.push_back(listed.page);
    if (at == 0 || listed.read) continue;
    for (const PageAddress& entry : foreseenListing(listed.page, parsedAhead)) {
      if (pages.size() >= count) break;
      if (listedIndex_.contains(entry.identity()) || merged_.contains(entry.identity()) ||
          isSpecial(entry.identity()) || !foreseen.insert(entry.identity()).second) {
        continue;
      }
      pages.push_back(entry);
    }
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

std::size_t ReadingOrder::unreadContentsPages() const {
  std::size_t unread = 0;
  for (const std::string& identity : contentsPages_) {
    const auto listed = listedIndex_.find(identity);
    unread += listed != listedIndex_.end() && !listed_[listed->second].read;
  }
  return unread;
}

std::optional<Coverage> ReadingOrder::coverage() const {
  if (listed_.empty() || !mapTrusted()) return std::nullopt;
  Coverage coverage;
  coverage.listed = listed_.size();
  // A contents page no next link reached is left out on purpose: the book
  // has its own.
  coverage.listed -= unreadContentsPages();
  for (std::size_t at = 0; at < listed_.size(); at = listed_[at].following) {
    const Listed& page = listed_[at];
    if (page.read || contentsPages_.contains(page.page.identity())) continue;
    ++coverage.missing;
    if (coverage.firstMissing.size() < kMaxMissingNamed) coverage.firstMissing.push_back(page.page);
  }
  coverage.missing += failedUnlisted_;
  for (const PageAddress& page : failedNamed_) {
    if (coverage.firstMissing.size() < kMaxMissingNamed) coverage.firstMissing.push_back(page);
  }
  coverage.beyond = beyond_;
  coverage.leftFrom = leftFrom_;
  return coverage;
}

std::size_t ReadingOrder::listedEntryOf(const Arrival& arrival) const {
  auto entry = listedIndex_.find(arrival.identity);
  if (entry == listedIndex_.end() && !arrival.location.empty()) {
    entry = listedIndex_.find(arrival.location);
  }
  return entry == listedIndex_.end() ? kNoParent : entry->second;
}

std::vector<std::size_t> ReadingOrder::finalOrder() const {
  constexpr std::size_t kNone = kNoParent;
  const std::size_t count = pages_.pageCount();
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // The book numbers the pages it merges in the order they were read; a
  // page that repeats one merged before has that one's number. Should the
  // book know other pages than those read here, it keeps its own order.
  std::vector<std::size_t> arrivalOf;  // by page number
  arrivalOf.reserve(count);
  for (std::size_t at = 0; at < arrivals_.size(); ++at) {
    const std::optional<std::size_t> number = pages_.pageNumberOf(arrivals_[at].identity);
    if (!number || *number < arrivalOf.size()) continue;
    if (*number != arrivalOf.size()) return order;
    arrivalOf.push_back(at);
  }
  if (count == 0 || arrivalOf.size() != count || listed_.empty() || !mapTrusted()) return order;

  std::vector<std::size_t> rankOf(listed_.size(), kNone);  // by entry: its place in the contents
  std::vector<std::size_t> byRank;
  for (std::size_t at = 0; at < listed_.size(); at = listed_[at].following) {
    rankOf[at] = byRank.size();
    byRank.push_back(at);
  }
  std::vector<std::size_t> entryOf(count, kNone);               // by page
  std::vector<std::size_t> pageOfEntry(listed_.size(), kNone);  // by entry
  for (std::size_t page = 0; page < count; ++page) {
    const std::size_t entry = listedEntryOf(arrivals_[arrivalOf[page]]);
    entryOf[page] = entry;
    if (entry != kNone && pageOfEntry[entry] == kNone) pageOfEntry[entry] = page;
  }
  const auto rankOfPage = [&](std::size_t page) {
    return entryOf[page] == kNone ? kNone : rankOf[entryOf[page]];
  };
  // An index the map read stays last; one a next link reached (texinfo's
  // "Next: Function Index", an appendix after it) has its place in the chain.
  const auto lastIndex = [&](std::size_t page) {
    const Arrival& arrival = arrivals_[arrivalOf[page]];
    return arrival.byMap && (indexPages_.contains(arrival.identity) ||
                             (entryOf[page] != kNone &&
                              indexPages_.contains(listed_[entryOf[page]].page.identity())));
  };

  // The book so far as a list: the page after each, page 0 first.
  std::vector<std::size_t> after(count, kNone);
  std::size_t last = 0;
  // Where the contents places a page the map placed, of the pages read
  // before it (numbered below before): the page it follows; kNone when it
  // stays where it was read.
  const auto placeOf = [&](const Arrival& arrival, std::size_t before) {
    const std::size_t entry = listedEntryOf(arrival);
    if (entry == kNone || rankOf[entry] == kNone || isSpecial(listed_[entry].page.identity())) {
      return kNone;
    }
    const std::size_t rank = rankOf[entry];
    std::size_t point = kNone;
    for (std::size_t at = rank; at-- > 0 && rank - at <= kSuccessorReach;) {
      const std::size_t page = pageOfEntry[byRank[at]];
      if (page < before) {
        point = page;
        break;
      }
    }
    if (point == kNone) return kNone;
    // Past what followed that page and the contents puts before this one
    // (its sections the contents does not list, a contents page read after
    // it), though never past an index the map read, which stays last.
    for (std::size_t steps = 0; after[point] != kNone; point = after[point]) {
      const std::size_t next = after[point];
      const std::size_t nextRank = rankOfPage(next);
      if (lastIndex(next) || (nextRank != kNone && nextRank > rank)) break;
      if (++steps > kPlacementReach) return kNone;
    }
    return point;
  };
  std::size_t placedAfter = kNone;  // where the page read next goes: after it, or at the end
  std::size_t page = 0;
  for (std::size_t at = 0; at < arrivals_.size() && page < count; ++at) {
    if (arrivals_[at].byMap) placedAfter = placeOf(arrivals_[at], page);
    if (arrivalOf[page] != at) continue;  // not merged: a repeat
    if (page > 0 && placedAfter == kNone) {
      after[last] = page;
      last = page;
    } else if (page > 0) {
      after[page] = after[placedAfter];
      after[placedAfter] = page;
      if (last == placedAfter) last = page;
      placedAfter = page;
    }
    ++page;
  }
  std::vector<std::size_t> placed;
  placed.reserve(count);
  for (std::size_t at = 0; at != kNone && placed.size() < count; at = after[at])
    placed.push_back(at);
  return placed.size() == count ? placed : order;
}

std::optional<ContentsProgress> ReadingOrder::contentsProgress() const {
  if (listed_.empty() || !mapTrusted()) return std::nullopt;
  return ContentsProgress{listedUnread_ - unreadContentsPages(), firstListed_, firstRead_};
}

std::string Coverage::summary(std::size_t pagesMerged) const {
  std::string sentence =
      "Merged " + std::to_string(pagesMerged) + " pages; the contents lists " +
      std::to_string(listed) + ", " +
      (missing == 0 ? std::string("all merged") : std::to_string(missing) + " not merged");
  // A few pages below the contents' depth are as expected; more are said.
  if (beyond > std::max<std::size_t>(kFewBeyond, listed * kFewBeyond / 100) && leftFrom) {
    sentence += "; " + std::to_string(beyond) +
                " pages it does not list came by next links, the first after \"" +
                leftFrom->displayName() + "\"";
  }
  return sentence + ".";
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
