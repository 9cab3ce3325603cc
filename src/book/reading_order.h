// The order in which the book reads its pages: from the start page, each
// page's next page as it declares it (see next_page.h), with texinfo's rule
// that a node's subsections come before its next node. The chain ends at a
// page that names no further page, at a page read before, at a page on
// another host, or at a next page whose address is longer than any browser
// would take.
#pragma once

#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "book/book_pages.h"
#include "html/document.h"

namespace pagequilt::book {

inline constexpr std::size_t kMaxPageAddress = 64 * 1024;  // bytes

struct NextPage {
  std::string uri;
};

struct ChainEnd {
  std::string message;  // why the chain ends; empty when the last page names no further page
};

using ReadingStep = std::variant<NextPage, ChainEnd>;

class ReadingOrder {
 public:
  // pages: the book's pages, which know every URI's identity.
  ReadingOrder(BookPages& pages, const std::string& startUri);

  // The page at uri was fetched from location (where redirects led): the
  // chain goes on with it, or ends before it when it was found on another
  // host than the page before it.
  std::optional<ChainEnd> arrived(const std::string& uri, const std::string& location);

  // The page that follows the page read from location, its references
  // resolving against base.
  ReadingStep next(const html::Document& page, const std::string& location,
                   const std::string& base);

 private:
  struct Target {
    std::string reference;  // as the page wrote it
    std::string uri;        // resolved, without fragment
  };

  std::optional<Target> firstOtherPage(const std::vector<std::string>& references,
                                       const std::string& base, const std::string& here);
  bool sameHost(const Target& target, const std::string& location) const;
  ReadingStep follow(const Target& next, const std::string& location);
  ReadingStep resumeWaiting();

  BookPages& pages_;
  std::string origin_;  // of the page read last
  std::size_t pagesRead_ = 0;
  std::unordered_set<std::string> merged_;
  std::vector<Target> waiting_;  // next pages put off while subsections are read
};

}  // namespace pagequilt::book
