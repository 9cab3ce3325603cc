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
#include "app/progress.h"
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

// Follows the chain from the start page into the book; why a page could
// not be had, when the chain ended there. The pages ahead are expected as
// soon as the page before them has named them, so that they download while
// that page is written into the book.
template <typename AnyBook>
std::optional<std::string> followChain(AnyBook& book, book::ReadingOrder& order,
                                       book::PageFetcher& fetcher, const book::PageAddress& start,
                                       Console& console, const std::function<void()>& pageAdded) {
  book::PageAddress address = start;
  while (true) {
    console.say(address.displayName());
    std::variant<html::Document, std::string> read = book::readPage(fetcher, address);
    if (auto* failure = std::get_if<std::string>(&read)) return std::move(*failure);
    const html::Document& page = std::get<html::Document>(read);
    // A redirected page is read where it was found, as a browser reads it;
    // it keeps the section of the URI that led to it.
    const book::PageAddress location = book.pages().addressOf(fetcher.locationOf(address.uri()));
    if (std::optional<book::ChainEnd> end = order.arrived(address, location)) {
      console.say(">> " + end->message);
      return std::nullopt;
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
      return std::nullopt;
    }
    address = std::move(std::get<book::NextPage>(step).page);
  }
}

// The chain of one run with its progress on the console: the reading order,
// and the fetcher that counts what it hands over, for the resources too.
template <typename AnyBook>
class ChainRun {
 public:
  ChainRun(AnyBook& book, const book::PageAddress& start, book::PageFetcher& fetcher,
           Console& console)
      : book_(book),
        start_(start),
        console_(console),
        order_(book.pages(), start),
        counting_(fetcher, [this](const book::FetchTally& now) {
          tally_ = now;
          showProgress();
        }) {
    showProgress();
  }

  // Follows the chain (see followChain); then the progress line no longer
  // estimates what is left.
  std::optional<std::string> follow() {
    std::optional<std::string> failure =
        followChain(book_, order_, counting_, start_, console_, [this] { showProgress(); });
    merging_ = false;
    return failure;
  }

  const book::ReadingOrder& order() const { return order_; }
  book::PageFetcher& fetcher() { return counting_; }

 private:
  void showProgress() {
    console_.show(progressOf(book_.pageCount(), order_.contentsProgress(), tally_, merging_));
  }

  AnyBook& book_;
  book::PageAddress start_;
  Console& console_;
  book::ReadingOrder order_;
  book::FetchTally tally_;
  bool merging_ = true;
  book::TallyingFetcher counting_;
};

}  // namespace pagequilt
