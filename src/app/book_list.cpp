#include "app/book_list.h"

#include "book/html/book_document.h"
#include "book/page_location.h"

namespace pagequilt {
namespace {

// A title the titles cannot keep is listed whole up to this, marked as cut,
// so that no page's title can fill the memory.
constexpr std::size_t kMaxWholeTitle = 4096;

std::string cutTitle(std::string title) {
  if (title.size() <= kMaxWholeTitle) return title;
  title.resize(kMaxWholeTitle);
  return title + "...";
}

}  // namespace

void ReadingList::addPage(const html::Document& page, const std::string& uri,
                          const std::string& /*base*/,
                          std::optional<std::size_t> /*contentsParent*/) {
  const std::string identity = pages_.identityOf(uri);
  pages_.beginPage(identity, identity);
  Page listed{book::displayName(uri), std::nullopt, book::pageTitleText(page)};
  if (!listed.wholeTitle.empty()) {
    listed.title = titles_.add(listed.wholeTitle);
    listed.wholeTitle = listed.title ? std::string() : cutTitle(std::move(listed.wholeTitle));
  }
  listed_.push_back(std::move(listed));
}

std::vector<ReadingList::Entry> ReadingList::entries() const {
  std::vector<Entry> entries;
  entries.reserve(listed_.size());
  for (const Page& page : listed_) {
    entries.push_back(
        {page.address, page.title ? titles_.entryTitle(*page.title) : page.wholeTitle});
  }
  return entries;
}

}  // namespace pagequilt
