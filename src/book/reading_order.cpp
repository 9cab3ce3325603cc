#include "book/reading_order.h"

#include "book/next_page.h"
#include "book/page_location.h"
#include "core/uri.h"

namespace pagequilt::book {
namespace {

// The page a reference leads to, without its fragment.
std::string pageAt(const std::string& reference, const std::string& base) {
  return pageInDirectory(withoutFragment(resolveUri(base, reference)));
}

}  // namespace

ReadingOrder::ReadingOrder(BookPages& pages, const std::string& startUri)
    : pages_(pages), origin_(uriOrigin(startUri)) {
  merged_.insert(pages_.identityOf(startUri));
}

std::optional<ChainEnd> ReadingOrder::arrived(const std::string& uri, const std::string& location) {
  // The start page may lead anywhere; after it, a next page that redirects
  // to another host leaves the manual as a link to it would.
  if (pagesRead_ > 0 && uriOrigin(location) != origin_) {
    return ChainEnd{"The next page \"" + location + "\" is on another host; the chain ends here."};
  }
  ++pagesRead_;
  if (location != uri) merged_.insert(pages_.identityOf(location));
  origin_ = uriOrigin(location);
  return std::nullopt;
}

std::optional<ReadingOrder::Target> ReadingOrder::firstOtherPage(
    const std::vector<std::string>& references, const std::string& base, const std::string& here) {
  for (const std::string& reference : references) {
    std::string target = pageAt(reference, base);
    if (isPageUri(target) && pages_.identityOf(target) != here) {
      return Target{reference, std::move(target)};
    }
  }
  return std::nullopt;
}

bool ReadingOrder::sameHost(const Target& target, const std::string& location) const {
  return uriOrigin(target.uri) == uriOrigin(location);
}

// Texinfo's next page is the next node at the same level; a node's
// subsections come first in reading order, and after the last of them the
// reading goes on with the next page of the node above. So a page that
// lists subsections is followed into the first one, and its own next page
// waits until a page names no next page.
ReadingStep ReadingOrder::next(const html::Document& page, const std::string& location,
                               const std::string& base) {
  const std::string here = pages_.identityOf(location);
  const std::optional<Target> next = firstOtherPage(nextPageCandidates(page), base, here);
  const std::optional<Target> child = firstOtherPage(firstMenuEntry(page), base, here);
  if (child && sameHost(*child, location) && child->uri.size() <= kMaxPageAddress &&
      !merged_.contains(pages_.identityOf(child->uri))) {
    if (next && sameHost(*next, location) &&
        pages_.identityOf(next->uri) != pages_.identityOf(child->uri)) {
      waiting_.push_back(*next);
    }
    merged_.insert(pages_.identityOf(child->uri));
    return NextPage{child->uri};
  }
  if (next) return follow(*next, location);
  return resumeWaiting();
}

ReadingStep ReadingOrder::follow(const Target& next, const std::string& location) {
  if (next.uri.size() > kMaxPageAddress) {
    return ChainEnd{"The next page's address is longer than " + std::to_string(kMaxPageAddress) +
                    " bytes; the chain ends here."};
  }
  if (!sameHost(next, location)) {
    return ChainEnd{"The next page \"" + next.uri + "\" is on another host; the chain ends here."};
  }
  if (!merged_.insert(pages_.identityOf(next.uri)).second) {
    return ChainEnd{"The next link \"" + next.reference +
                    "\" leads back to a page merged before; the chain ends here."};
  }
  return NextPage{next.uri};
}

ReadingStep ReadingOrder::resumeWaiting() {
  while (!waiting_.empty()) {
    Target resumed = std::move(waiting_.back());
    waiting_.pop_back();
    if (merged_.insert(pages_.identityOf(resumed.uri)).second) return NextPage{resumed.uri};
  }
  return ChainEnd{};
}

}  // namespace pagequilt::book
