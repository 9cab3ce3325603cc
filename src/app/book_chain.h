// The chain of a book-mode run: from the start page, each page read, placed
// by the reading order and handed to the book (an HTML book, an e-book, or
// the list of the reading order), until the order ends the chain or a page
// cannot be had. The console shows a line per page and why the chain ended.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/console.h"
#include "book/order/next_page.h"
#include "book/order/page_fetch.h"
#include "book/order/page_reader.h"
#include "book/order/reading_order.h"
#include "book/page_location.h"
#include "html/document.h"

namespace pagequilt {

// The next page, then the pages the contents lists after it.
inline std::vector<book::PageAddress> pagesAhead(const book::PageAddress& next,
                                                 const book::ReadingOrder& order) {
  std::vector<book::PageAddress> pages{next};
  for (book::PageAddress& page : order.upcoming(book::kPagesAhead - 1)) {
    pages.push_back(std::move(page));
  }
  return pages;
}

// Follows the chain from the start page into the book; false when it ended
// at a page that could not be had. The pages ahead are expected as soon as
// the page before them has named them, so that they download while that
// page is written into the book.
template <typename AnyBook>
bool followChain(AnyBook& book, book::ReadingOrder& order, book::PageFetcher& fetcher,
                 const book::PageAddress& start, Console& console,
                 const std::function<void()>& pageAdded) {
  book::PageAddress address = start;
  while (true) {
    console.say(address.displayName());
    std::variant<html::Document, std::string> read = book::readPage(fetcher, address);
    if (auto* failure = std::get_if<std::string>(&read)) {
      console.warn("ERROR: " + *failure + "; the book ends before this page.");
      return false;
    }
    const html::Document& page = std::get<html::Document>(read);
    // A redirected page is read where it was found, as a browser reads it;
    // it keeps the section of the URI that led to it.
    const book::PageAddress location = book.pages().addressOf(fetcher.locationOf(address.uri()));
    if (std::optional<book::ChainEnd> end = order.arrived(address, location)) {
      console.say(">> " + end->message);
      return true;
    }
    const std::string base = book::baseUri(page, location.uri());
    book::ReadingStep step = order.next(page, location, base);
    if (auto* next = std::get_if<book::NextPage>(&step)) {
      fetcher.expect(pagesAhead(next->page, order));
    }
    book.addPage(page, address, base, order.contentsParentOf(address));
    pageAdded();
    if (auto* end = std::get_if<book::ChainEnd>(&step)) {
      if (!end->message.empty()) console.say(">> " + end->message);
      return true;
    }
    address = std::move(std::get<book::NextPage>(step).page);
  }
}

}  // namespace pagequilt
