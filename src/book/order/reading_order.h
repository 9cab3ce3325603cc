// The order in which the book reads its pages. The next chain is the spine:
// where a page names its next page unambiguously (all its next links, head
// and visible, lead to one page), that page follows it. The manual's
// contents (the start page's, or the page it names as contents; see
// manual_contents.h) is the map: it decides where a page's signals disagree
// (two next pages, texinfo's sibling next beside its menu), and where the
// chain does not reach: when a page names no next page, or cannot be had,
// the reading goes on with the first page the contents lists that is not
// read yet. A map whose order the chain contradicts on most pages (a
// landing page's grid of links) is not followed. Special pages go where a
// reader expects them: the indexes pages name (rel="index", "... Index")
// last, a contents page that no next link reaches not at all. Started at a
// part of a manual (a page that names a previous or upper page), the book is
// what its contents lists: it ends where the next link leaves those pages,
// unless the whole chain is asked for. Without contents, texinfo's rule
// holds: a node's subsections come before its next node. The chain ends at
// a page that names no further page (and the contents none either), at a
// page read before, at a page on another host, or at a next page whose
// address is longer than any browser would take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "book/book_pages.h"
#include "book/order/manual_contents.h"
#include "html/document.h"

namespace pagequilt::book {

inline constexpr std::size_t kMaxPageAddress = 64 * 1024;  // bytes
inline constexpr std::size_t kMaxMissingNamed = 5;
// Index and contents pages remembered, of those pages name.
inline constexpr std::size_t kMaxSpecialPages = 1024;
// Pages on which the chain must contradict the map, and more often than it
// follows it, for the map to be set aside.
inline constexpr std::size_t kMinDisagreements = 3;
// Entries of the map passed over, at most, to find the page it puts next.
inline constexpr std::size_t kSuccessorReach = 256;
// Pages passed over, at most, to find where the contents places a page no
// next link reached: beyond them it stays where it was read.
inline constexpr std::size_t kPlacementReach = 4096;
// Pages beyond the contents (and per cent of the pages it lists) that the
// summary does not mention.
inline constexpr std::size_t kFewBeyond = 3;
// The text a page needs (bytes) to be taken for a copy of another: a page of
// a few words is no copy.
inline constexpr std::size_t kMinRepeatedText = 64;

struct ReadPage;

// What two copies of one page share, their title and whole text; none for a
// page of a few words, which is no copy.
std::optional<std::uint64_t> repeatKeyOf(const html::Document& page);

struct NextPage {
  PageAddress page;
};

struct ChainEnd {
  std::string message;  // why the chain ends; empty when the last page names no further page
};

using ReadingStep = std::variant<NextPage, ChainEnd>;

// How the book relates to the manual's contents.
struct Coverage {
  std::size_t listed = 0;                 // pages the contents lists, itself included
  std::size_t missing = 0;                // of them, pages not merged (or that failed)
  std::vector<PageAddress> firstMissing;  // the first kMaxMissingNamed of those
  std::size_t beyond = 0;                 // pages merged that the contents does not list
  std::optional<PageAddress> leftFrom;    // the page whose next link first left the contents

  // "Merged 127 pages; the contents lists 127, all merged."; when the book
  // goes far beyond the contents, how far and from where.
  std::string summary(std::size_t pagesMerged) const;
  // The sentence that names the pages the book lacks; nothing when none.
  std::optional<std::string> shortfall() const;
};

// How far the reading has come through the manual's contents.
struct ContentsProgress {
  // Of the pages the contents lists, those not read yet: what coverage would
  // count as missing now.
  std::size_t toCome = 0;
  // The entries of the contents as first read, itself included, and of them
  // those read. Where each chapter lists its own sections only once it is
  // read, these are the chapters: a measure of the way done that the
  // sections still unknown do not distort.
  std::size_t firstListed = 0;
  std::size_t firstRead = 0;
};

class ReadingOrder {
 public:
  // pages: the book's pages, which know every URI's identity. whole: follow
  // the chain beyond the contents of a part the book starts at.
  ReadingOrder(BookPages& pages, const PageAddress& start, bool whole = false);

  // The page asked for was fetched from location (where redirects led): the
  // chain goes on with it, or ends before it when it was found on another
  // host than the page before it.
  std::optional<ChainEnd> arrived(const PageAddress& asked, const PageAddress& location);

  // The page that follows the page read from location, its references
  // resolving against base.
  ReadingStep next(const ReadPage& page, const PageAddress& location, const std::string& base);

  // The page could not be had: the page the reading goes on with instead.
  ReadingStep failed(const PageAddress& page);

  // The identity of the page read before whose content the page just read
  // repeats (the same text), if the map placed it there and one does
  // (mdBook's title-page.html and its index.html): the page is not merged
  // again.
  // The page is told by its repeatKeyOf.
  std::optional<std::string> repeated(std::optional<std::uint64_t> repeatKey,
                                      const PageAddress& location);

  // A page when it has been parsed before its turn, else null.
  using ParsedAhead = std::function<const ReadPage*(const PageAddress&)>;

  // Up to count pages the contents lists that the order has not reached
  // yet, in the contents' order: the pages worth fetching ahead. A page
  // among them (or the page placed next) that is parsed ahead and lists
  // pages of its own, as a chapter lists its sections, brings those along
  // right after it, where reading it will place them: otherwise they would
  // be known, and fetched, only once the reading has come to it.
  std::vector<PageAddress> upcoming(std::size_t count, const ParsedAhead& parsedAhead = {});

  // The number of the merged page the contents lists the page under, if it
  // does.
  std::optional<std::size_t> contentsParentOf(const PageAddress& page);

  // Nothing when the manual has no contents page.
  std::optional<Coverage> coverage() const;

  // Once the chain has ended: the book's pages in the order the book holds
  // them, each by its number in the order the pages were read (0 for the
  // start page). The pages are read as the chain and the map lead, so a
  // page the contents lists that no next link reached is read only once
  // the chain has ended; it goes where the contents places it: after the
  // page the contents lists before it (or, when that one is not in the
  // book, the nearest listed before it that is), past the pages that
  // followed that page which the contents does not list after it, and the
  // pages read in turn after it go along. Every other page keeps its place:
  // the chain, the pages the contents does not list, the indexes at the end.
  std::vector<std::size_t> finalOrder() const;

  // How far the order has come through the contents; nothing while no
  // contents page is known.
  std::optional<ContentsProgress> contentsProgress() const;

 private:
  struct Target {
    std::string reference;  // as the page wrote it
    PageAddress page;       // resolved, without fragment
  };
  // A page as it was read, in the order it was read.
  struct Arrival {
    std::string identity;  // as it was asked for: the book's name for it
    std::string location;  // where it was found, when that is another page
    bool byMap = false;    // the map placed it: no next link reached it
  };
  struct Listed {
    PageAddress page;
    std::size_t parent;  // index of the entry above it, or npos
    bool read = false;
    std::size_t following = static_cast<std::size_t>(-1);  // in reading order; npos at the end
  };

  std::optional<Target> firstOtherPage(const std::vector<std::string>& references,
                                       const std::string& base, const std::string& here);
  std::vector<Target> otherPages(const std::vector<std::string>& references,
                                 const std::string& base, const std::string& here);
  bool sameHost(const Target& target, const PageAddress& location) const;
  bool usable(const Target& target, const PageAddress& location);
  std::vector<Target> distinctTargets(std::vector<Target> targets) const;
  void noteSpecialPages(const ReadPage& page, const std::string& base);
  bool isSpecial(const std::string& identity) const;
  bool mapTrusted() const;
  std::size_t unreadContentsPages() const;
  void compareWithMap(const std::string& here, const Target& next);
  bool leavesPart(const Target& next) const;
  ReadingStep take(const Target& next);
  ReadingStep placeByMap(const PageAddress& page);
  const Listed* successorOf(const std::string& identity) const;
  std::size_t listedEntryOf(const Arrival& arrival) const;
  ReadingStep goOn(const std::vector<Target>& named, const PageAddress& location);
  std::optional<ReadingStep> findContents(const ReadPage& page, const PageAddress& location,
                                          const std::string& base);
  void useContents(const PageAddress& location, std::vector<ListedPage> entries);
  bool addListed(const PageAddress& page, std::size_t parent, bool read, std::size_t after);
  std::vector<PageAddress> ownListing(const ReadPage& page, const PageAddress& location,
                                      const std::string& base);
  void extendContents(const ReadPage& page, const PageAddress& location, const std::string& base,
                      std::size_t at);
  const std::vector<PageAddress>& foreseenListing(const PageAddress& page,
                                                  const ParsedAhead& parsedAhead);
  ReadingStep choose(const ReadPage& page, const PageAddress& location, const std::string& base);
  const Listed* nextListed();
  const Listed* nextIndex() const;
  ReadingStep follow(const Target& next, const PageAddress& location);
  ReadingStep resumeWaiting();

  BookPages& pages_;
  PageAddress start_;
  bool whole_;
  bool part_ = false;   // the start page names a previous or upper page
  std::string scope_;   // the start page's directory
  std::string origin_;  // of the page read last
  std::size_t pagesRead_ = 0;
  std::unordered_set<std::string> merged_;  // identities placed in the order
  std::vector<Target> waiting_;             // next pages put off while subsections are read
  std::string contentsPage_;                // identity of the page named as contents, until read
  std::unordered_set<std::string> readBeforeContents_;  // the start page, as a rule
  bool contentsSought_ = false;
  std::vector<Listed> listed_;
  std::unordered_map<std::string, std::size_t> listedIndex_;  // identity -> index in listed_
  std::size_t cursor_ = 0;  // no listed page before it, in reading order, waits to be placed
  std::size_t listedUnread_ = 0;
  std::size_t firstListed_ = 0;                    // entries of the contents as first read
  std::size_t firstRead_ = 0;                      // of them, those read
  std::unordered_set<std::string> indexPages_;     // identities pages name as indexes
  std::unordered_set<std::string> contentsPages_;  // and as contents pages
  std::size_t agreements_ = 0;  // pages whose one next page is the one the map puts next
  std::size_t disagreements_ = 0;
  std::size_t failedUnlisted_ = 0;        // pages that failed that the map does not list
  std::vector<PageAddress> failedNamed_;  // the first of them
  std::size_t beyond_ = 0;                // pages merged that the map does not list
  std::optional<PageAddress> leftFrom_;   // where the chain first left the map
  std::optional<PageAddress> lastRead_;
  std::unordered_map<std::uint64_t, std::string> texts_;  // text fingerprint -> identity
  std::string placedByMap_;    // the page the map placed last, not a next link
  bool arrivedByMap_ = false;  // the page read last is that one
  std::vector<Arrival> arrivals_;
  // The own listings of pages parsed ahead, by identity, as upcoming found them.
  std::unordered_map<std::string, std::vector<PageAddress>> foreseen_;
};

}  // namespace pagequilt::book
