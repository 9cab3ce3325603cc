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
inline std::vector<std::string> pagesAhead(const std::string& next,
                                           const book::ReadingOrder& order) {
  std::vector<std::string> uris{next};
  for (std::string& uri : order.upcoming(book::kPagesAhead - 1)) uris.push_back(std::move(uri));
  return uris;
}

// Follows the chain from the start page into the book; false when it ended
// at a page that could not be had. The pages ahead are expected as soon as
// the page before them has named them, so that they download while that
// page is written into the book.
template <typename AnyBook>
bool followChain(AnyBook& book, book::ReadingOrder& order, book::PageFetcher& fetcher,
                 const std::string& start, Console& console,
                 const std::function<void()>& pageAdded) {
  std::string uri = start;
  while (true) {
    console.say(book::displayName(uri));
    std::variant<html::Document, std::string> read = book::readPage(fetcher, uri);
    if (auto* failure = std::get_if<std::string>(&read)) {
      console.warn("ERROR: " + *failure + "; the book ends before this page.");
      return false;
    }
    const html::Document& page = std::get<html::Document>(read);
    // A redirected page is read where it was found, as a browser reads it;
    // it keeps the section of the URI that led to it.
    const std::string location = fetcher.locationOf(uri);
    if (std::optional<book::ChainEnd> end = order.arrived(uri, location)) {
      console.say(">> " + end->message);
      return true;
    }
    const std::string base = book::baseUri(page, location);
    book::ReadingStep step = order.next(page, location, base);
    if (auto* next = std::get_if<book::NextPage>(&step)) {
      fetcher.expect(pagesAhead(next->uri, order));
    }
    book.addPage(page, uri, base, order.contentsParentOf(uri));
    pageAdded();
    if (auto* end = std::get_if<book::ChainEnd>(&step)) {
      if (!end->message.empty()) console.say(">> " + end->message);
      return true;
    }
    uri = std::move(std::get<book::NextPage>(step).uri);
  }
}

}  // namespace pagequilt
