/*
 * Runs the page chain with a ReadingList in place of a book, then prints what was listed. The
 * chain hands over pages as they are read, and addPage stores a title for each; entries() later
 * puts them in the order the chain settled on. The list must therefore be read only after follow()
 * has returned.
 */
#include "app/book_list.h"

#include "app/book_chain.h"
#include "app/work_dirs.h"
#include "book/html/book_document.h"
#include "book/page_location.h"
#include "core/interruption.h"

namespace pagequilt {
namespace {

// A title the titles cannot keep is listed whole up to this, marked as cut,
// so that no page's title can fill the memory.
constexpr std::size_t kMaxWholeTitle = 4096;

std::string cutTitle(std::string title) {
  // A title of 4096 bytes stays whole; one of 4097 is cut to 4096 and gets three dots, 4099 in
  // all.
  if (title.size() <= kMaxWholeTitle) return title;
  title.resize(kMaxWholeTitle);
  return title + "...";
}

}  // namespace

void ReadingList::addPage(const book::ReadPage& page, const book::PageAddress& address,
                          const std::string& /*base*/,
                          std::optional<std::size_t> /*contentsParent*/) {
  pages_.beginPage(address.identity(), address.identity());
  Page listed{address.displayName(), std::nullopt, book::pageTitleText(page.document)};
  if (!listed.wholeTitle.empty()) {
    listed.title = titles_.add(listed.wholeTitle);
    // A number from titles_ makes the full text redundant, so it is dropped; without one, the cut
    // text is all that remains to show.
    listed.wholeTitle = listed.title ? std::string() : cutTitle(std::move(listed.wholeTitle));
  }
  // One entry is pushed for each beginPage call, even for an untitled page, because entries() uses
  // the page numbers as indexes into listed_.
  listed_.push_back(std::move(listed));
}

std::vector<ReadingList::Entry> ReadingList::entries() const {
  std::vector<Entry> entries;
  entries.reserve(listed_.size());
  for (const std::size_t number : pages_.order()) {
    const Page& page = listed_[number];
    entries.push_back(
        {page.address, page.title ? titles_.entryTitle(*page.title) : page.wholeTitle});
  }
  return entries;
}

int listReadingOrder(const book::PageAddress& start, bool whole, book::PageFetcher& fetcher,
                     Console& console) {
  interruption::setMessage(console.interruptionMessage("Interrupted."));
  if (!makeTempDir()) return 1;
  ReadingList list;
  ChainRun chain(list, start, whole, fetcher, console);
  const ChainOutcome outcome = chain.follow("the reading order goes on without it");
  const std::optional<std::string>& failure = outcome.startFailure;
  console.finish();
  removeBookTempDir();
  // Listed even after a failure: pages left out later do not hide the rest, and a failed start
  // simply lists nothing.
  for (const ReadingList::Entry& entry : list.entries()) console.list({entry.address, entry.title});
  if (failure) console.warn("ERROR: " + *failure + "; the reading order ends before this page.");
  const std::optional<book::Coverage> coverage = chain.order().coverage();
  const std::optional<std::string> shortfall = coverage ? coverage->shortfall() : std::nullopt;
  if (shortfall) console.warn("ERROR: " + *shortfall);
  return failure || outcome.pagesLeftOut > 0 || shortfall ? 1 : 0;
}

}  // namespace pagequilt
