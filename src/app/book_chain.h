// The chain of a book-mode run: from the start page, each page read, placed
// by the reading order and handed to the book (an HTML book, an e-book, or
// the list of the reading order), until the order ends the chain or the
// start page cannot be had; a later page that cannot be had is left out.
// Pages are handed over in the order they are read; once the chain has
// ended, the book learns the order it holds them in.
// The console shows a line per page and why the chain ended.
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

// The next page, then the pages the contents lists after it, with those
// that the pages parsed ahead will add to it.
inline std::vector<book::PageAddress> pagesAhead(const book::PageAddress& next,
                                                 book::ReadingOrder& order,
                                                 book::ChainReader& reader) {
  std::vector<book::PageAddress> pages{next};
  const auto parsedAhead = [&](const book::PageAddress& page) { return reader.parsedAhead(page); };
  for (book::PageAddress& page : order.upcoming(book::kPagesAhead - 1, parsedAhead)) {
    pages.push_back(std::move(page));
  }
  return pages;
}

// What became of the chain: why the start page could not be had, when it
// could not (then there is nothing to write), and how many later pages were
// left out because they could not be had.
struct ChainOutcome {
  std::optional<std::string> startFailure;
  std::size_t pagesLeftOut = 0;
};

// The page read from location goes into the book, unless it repeats a page
// merged before: links to it then lead to that one.
template <typename AnyBook>
void addToBook(AnyBook& book, book::ReadingOrder& order, const book::ReadPage& page,
               const book::PageAddress& address, const book::PageAddress& location,
               const std::string& base, Console& console) {
  if (std::optional<std::string> first = order.repeated(page.repeatKey, location)) {
    book.pages().sameAs(address.identity(), *first);
    console.say(">> The page repeats one merged before; it is not merged again.");
    return;
  }
  book.addPage(page, address, base, order.contentsParentOf(address));
}

// Follows the chain from the start page into the book. A page that cannot
// be had after the start is said on the console (the sentence ends with
// goesOn) and the reading goes on where the order places it. The pages ahead
// are expected as soon as the page before them has named them, so that they
// download while that page is written into the book.
template <typename AnyBook>
ChainOutcome followChain(AnyBook& book, book::ReadingOrder& order, book::PageFetcher& fetcher,
                         book::ChainReader& reader, const book::PageAddress& start,
                         Console& console, const std::string& goesOn,
                         const std::function<void()>& pageAdded) {
  ChainOutcome outcome;
  book::PageAddress address = start;
  while (true) {
    console.say(address.displayName());
    book::PageRead read = reader.read(address);
    book::ReadingStep step = book::ChainEnd{};
    if (auto* failure = std::get_if<std::string>(&read)) {
      if (book.pageCount() == 0 && address.uri() == start.uri()) {
        outcome.startFailure = std::move(*failure);
        return outcome;
      }
      console.warn("ERROR: " + *failure + "; " + goesOn + ".");
      ++outcome.pagesLeftOut;
      step = order.failed(address);
    } else {
      const book::ReadPage& page = std::get<book::ReadPage>(read);
      // A redirected page is read where it was found, as a browser reads it;
      // it keeps the section of the URI that led to it.
      const book::PageAddress location = book.pages().addressOf(fetcher.locationOf(address.uri()));
      if (std::optional<book::ChainEnd> end = order.arrived(address, location)) {
        console.say(">> " + end->message);
        return outcome;
      }
      const std::string base = page.baseFor(location.uri());
      step = order.next(page, location, base);
      if (auto* next = std::get_if<book::NextPage>(&step)) {
        reader.expect(pagesAhead(next->page, order, reader));
      }
      addToBook(book, order, page, address, location, base, console);
      pageAdded();
    }
    if (auto* end = std::get_if<book::ChainEnd>(&step)) {
      if (!end->message.empty()) console.say(">> " + end->message);
      return outcome;
    }
    address = std::move(std::get<book::NextPage>(step).page);
  }
}

// The chain of one run with its progress on the console: the reading order,
// and the fetcher that counts what it hands over, for the resources too.
template <typename AnyBook>
class ChainRun {
 public:
  // whole: the chain goes on beyond the contents of a part it starts at.
  ChainRun(AnyBook& book, const book::PageAddress& start, bool whole, book::PageFetcher& fetcher,
           Console& console)
      : book_(book),
        start_(start),
        console_(console),
        order_(book.pages(), start, whole),
        counting_(fetcher,
                  [this](const book::FetchTally& now) {
                    tally_ = now;
                    showProgress();
                  }),
        reader_(counting_) {
    showProgress();
  }

  // Follows the chain (see followChain) and places the book's pages in the
  // order the reading order gives them now that it has ended; then the
  // progress line no longer estimates what is left.
  ChainOutcome follow(const std::string& goesOn) {
    ChainOutcome outcome = followChain(book_, order_, counting_, reader_, start_, console_, goesOn,
                                       [this] { showProgress(); });
    book_.pages().placeInOrder(order_.finalOrder());
    merging_ = false;
    return outcome;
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
  book::ChainReader reader_;
};

}  // namespace pagequilt
