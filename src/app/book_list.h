// The reading order as a list (--list): the chain is followed as a book-mode
// run follows it, each page fetched and read, and instead of a book each
// page is listed, in reading order, with the title the book's table of
// contents would give it (its own title without the part the manual
// repeats).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/console.h"
#include "book/book_pages.h"
#include "book/order/page_fetch.h"
#include "book/order/read_page.h"
#include "book/page_location.h"
#include "book/toc/page_titles.h"
#include "html/document.h"

namespace pagequilt {

class ReadingList {
 public:
  struct Entry {
    std::string address;  // the local path or the URL
    std::string title;    // empty when the page has none
  };

  // What the reading order needs of a book.
  book::BookPages& pages() { return pages_; }
  std::size_t pageCount() const { return pages_.pageCount(); }
  void addPage(const book::ReadPage& page, const book::PageAddress& address,
               const std::string& base, std::optional<std::size_t> contentsParent);

  // The pages in the order the book would hold them; the titles and the
  // order are final once the chain has ended.
  std::vector<Entry> entries() const;

 private:
  struct Page {
    std::string address;
    std::optional<std::size_t> title;  // its number in titles_
    std::string wholeTitle;            // when too long for titles_ to keep
  };

  book::BookPages pages_;
  book::PageTitles titles_;
  std::vector<Page> listed_;
};

// Lists the reading order from the start page on the console, in tmp/
// alone (whole: beyond the contents of a part it starts at); the exit
// status: 1 when a page could not be had or the contents lists pages the
// chain did not reach.
int listReadingOrder(const book::PageAddress& start, bool whole, book::PageFetcher& fetcher,
                     Console& console);

}  // namespace pagequilt
