// The order in which the book reads its pages. When the manual has a
// contents page (the start page, or the page it names as contents; see
// manual_contents.h), the contents is the map: each page goes on with the
// page it names as next when that is the page the contents puts next, or a
// page the contents does not list (a subsection below its depth); a page it
// names out of the contents' turn is passed over for the contents' next
// page, so that no page either of them places in the manual is lost and
// each is read once. Without contents, each page's next page as it declares
// it (see next_page.h), with texinfo's rule that a node's subsections come
// before its next node. The chain ends at a page that names no further page
// (and the contents none either), at a page read before, at a page on
// another host, or at a next page whose address is longer than any browser
// would take.
#pragma once

#include <cstddef>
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
  std::size_t missing = 0;                // of them, pages not merged
  std::vector<PageAddress> firstMissing;  // the first kMaxMissingNamed of those

  // "Merged 127 pages; the contents lists 127, all merged."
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
  // pages: the book's pages, which know every URI's identity.
  ReadingOrder(BookPages& pages, const PageAddress& start);

  // The page asked for was fetched from location (where redirects led): the
  // chain goes on with it, or ends before it when it was found on another
  // host than the page before it.
  std::optional<ChainEnd> arrived(const PageAddress& asked, const PageAddress& location);

  // The page that follows the page read from location, its references
  // resolving against base.
  ReadingStep next(const html::Document& page, const PageAddress& location,
                   const std::string& base);

  // Up to count pages the contents lists that the order has not reached
  // yet, in the contents' order: the pages worth fetching ahead.
  std::vector<PageAddress> upcoming(std::size_t count) const;

  // The number of the merged page the contents lists the page under, if it
  // does.
  std::optional<std::size_t> contentsParentOf(const PageAddress& page);

  // Nothing when the manual has no contents page.
  std::optional<Coverage> coverage() const;

  // How far the order has come through the contents; nothing while no
  // contents page is known.
  std::optional<ContentsProgress> contentsProgress() const;

 private:
  struct Target {
    std::string reference;  // as the page wrote it
    PageAddress page;       // resolved, without fragment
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
  std::optional<ReadingStep> findContents(const html::Document& page, const PageAddress& location,
                                          const std::string& base);
  void useContents(const PageAddress& location, std::vector<ListedPage> entries);
  bool addListed(const PageAddress& page, std::size_t parent, bool read, std::size_t after);
  void extendContents(const html::Document& page, const PageAddress& location,
                      const std::string& base, std::size_t at);
  ReadingStep byContents(const html::Document& page, const PageAddress& location,
                         const std::string& base);
  ReadingStep byChain(const html::Document& page, const PageAddress& location,
                      const std::string& base);
  const Listed* nextListed();
  ReadingStep follow(const Target& next, const PageAddress& location);
  ReadingStep resumeWaiting();

  BookPages& pages_;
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
  std::size_t firstListed_ = 0;  // entries of the contents as first read
  std::size_t firstRead_ = 0;    // of them, those read
};

}  // namespace pagequilt::book
