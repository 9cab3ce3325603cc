/*
 * Records each link when its page is written and works out where it leads when its marker is
 * settled. linkValue() appends a record and returns a marker with the record's index; settling
 * reads the record back, rebuilds a Link from it and asks the pages for its identity. A Settler
 * takes the same steps with its own reader.
 */
#include "book/content/book_links.h"

#include "core/uri.h"

namespace pagequilt::book {

BookLinks::BookLinks(BookPages& pages, const BookDirectory& directory, std::string recordPath)
    : pages_(pages), directory_(directory), records_(std::move(recordPath)) {}

std::optional<Value> BookLinks::linkValue(std::string_view href, const std::string& base) {
  const std::string resolved = resolveUri(base, href);
  if (!isPageUri(resolved)) return std::nullopt;
  const UriParts parts = splitUri(resolved);
  const bool writtenAbsolute = splitUri(href).scheme.has_value();
  // Where the link leads when no merged page answers it is worked out only
  // then: most links of a book lead to its own pages.
  const std::string fragment = parts.fragment ? "#" + *parts.fragment : "";
  // The fragment keeps its "#" in the record, so that an empty field means no fragment and "#"
  // means an empty one. The last field tells an absolute href, kept as written, from a resolved
  // one.
  records_.append({pages_.identityOf(withoutFragment(resolved)), fragment,
                   writtenAbsolute ? href : std::string_view(resolved),
                   writtenAbsolute ? "a" : "r"});
  return Value::ofMarker(MarkerKind::kLink, records_.count() - 1);
}

std::optional<BookLinks::Link> BookLinks::linkOf(std::optional<std::vector<std::string>> fields) {
  if (!fields || fields->size() != 4) return std::nullopt;
  Link link{std::move((*fields)[0]), std::nullopt, std::move((*fields)[2]), (*fields)[3] == "a"};
  if (!(*fields)[1].empty()) link.fragment = (*fields)[1].substr(1);
  return link;
}

std::string BookLinks::fallbackOf(const Link& link) const {
  // Only a relative link to a file without a host becomes a path; an absolute file URL stays as
  // written.
  if (!link.writtenAbsolute && isFileUri(link.target) &&
      splitUri(link.target).authority.value_or("").empty()) {
    return directory_.pathTo(link.target);
  }
  return link.target;
}

std::string BookLinks::whereLinkLeads(const Link& link) const {
  const std::optional<std::size_t> page = pages_.pageNumberOf(link.identity);
  if (!page) return fallbackOf(link);
  if (link.fragment && !link.fragment->empty()) {
    // Ids are recorded as the page wrote them, so the fragment is decoded before the lookup. An id
    // the page never claimed falls through to the section's anchor.
    if (std::optional<std::string> id = pages_.idName(*page, percentDecode(*link.fragment))) {
      return "#" + *id;
    }
  }
  return "#" + pages_.anchorOf(*page);
}

void BookLinks::settle(std::size_t index, std::string& out) {
  // A record that cannot be read adds nothing to out.
  if (const std::optional<Link> link = linkOf(records_.read(index))) {
    appendEscapedHtml(out, whereLinkLeads(*link));
  }
}

void BookLinks::Settler::settle(std::size_t index, std::string& out) {
  if (const std::optional<Link> link = linkOf(records_.read(index))) {
    // The pages are shared between settlers and read without a lock, so they must not change while
    // settlers run.
    appendEscapedHtml(out, links_.whereLinkLeads(*link));
  }
}

std::optional<BookLinks::Destination> BookLinks::destination(std::size_t index) {
  const std::optional<Link> link = linkOf(records_.read(index));
  if (!link) return std::nullopt;
  return destinationOf(*link);
}

std::optional<BookLinks::Destination> BookLinks::Settler::destination(std::size_t index) {
  const std::optional<Link> link = linkOf(records_.read(index));
  if (!link) return std::nullopt;
  return links_.destinationOf(*link);
}

BookLinks::Destination BookLinks::destinationOf(const Link& link) const {
  Destination destination;
  destination.page = pages_.pageNumberOf(link.identity);
  if (!destination.page) {
    // This is the target itself, not fallbackOf(): a local file comes back as its URL rather than
    // as a path.
    destination.elsewhere = link.target;
  } else if (link.fragment && !link.fragment->empty()) {
    destination.fragment = percentDecode(*link.fragment);
  }
  return destination;
}

}  // namespace pagequilt::book
