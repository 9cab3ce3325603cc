/*
 * Builds the nested list of page links in two stages. As pages are added, each entry is written as
 * a list item that stays open, and its parent is noted at the index equal to the page's number.
 * Once the final order is known, placeInOrder turns those parents into depths. writeBetween and
 * writeClosing read the depths to close the open items and to open or close the lists around them,
 * so they have to run after it.
 */
#include "book/toc/contents.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "book/page_location.h"
#include "core/uri.h"

namespace pagequilt::book {
namespace {

// The link to an anchor, as a URL's fragment: its "%" is written "%25"
// ("operator%.html"), which browsers and URL decoders alike read back as the
// anchor; written as it is, a decoder would fail on it or read another name.
std::string fragmentLink(std::string_view anchor) {
  std::string link = "#";
  for (const char c : anchor) {
    if (c == '%') {
      link += "%25";
    } else {
      link += c;
    }
  }
  return link;
}

}  // namespace

std::optional<std::size_t> parentPageIn(BookPages& pages,
                                        const std::vector<std::string>& parentCandidates,
                                        const std::string& base, const std::string& identity) {
  for (const std::string& reference : parentCandidates) {
    const std::string target = pageAt(reference, base);
    if (!isPageUri(target)) continue;
    const std::string parent = pages.identityOf(target);
    const std::optional<std::size_t> number = pages.pageNumberOf(parent);
    // A page that names itself as its own parent is passed over, and the next candidate gets its
    // turn.
    if (number && parent != identity) return number;
  }
  return std::nullopt;
}

void TableOfContents::writeOpening(BookWriter& writer) {
  writer.startTag("nav").attribute("class", "pagequilt-toc").endStartTag().lineBreak();
  writer.startTag("ul").endStartTag().lineBreak();
}

void TableOfContents::addEntry(std::optional<std::size_t> parentPage) {
  // A number that doesn't fit below kNoEntry is kept as no parent, since narrowing it would point
  // at some other page.
  parents_.push_back(parentPage && *parentPage < kNoEntry ? static_cast<std::uint32_t>(*parentPage)
                                                          : kNoEntry);
}

void TableOfContents::writeEntry(BookWriter& writer, const std::string& anchor,
                                 std::optional<std::size_t> title,
                                 std::optional<std::size_t> parentPage) {
  addEntry(parentPage);
  writer.startTag("li")
      .endStartTag()
      .startTag("a")
      .attribute("href", fragmentLink(anchor))
      .endStartTag();
  if (title) {
    // Which part of a title the manual repeats is known only once every page has been seen, so the
    // title's number goes in here, not its text.
    writer.marker(MarkerKind::kTitle, *title);
  } else {
    writer.text(anchor);
  }
  writer.endTag("a");
}

void TableOfContents::placeInOrder(const std::vector<std::size_t>& order) {
  // kNoEntry marks a page not placed yet, so a parent that comes later in the order doesn't count
  // and its child goes to the top.
  depths_.assign(parents_.size(), kNoEntry);
  lastDepth_.reset();
  for (const std::size_t page : order) {
    if (page >= parents_.size()) continue;
    std::size_t depth = 0;
    if (lastDepth_) {
      // The first page's children stand beside it.
      const std::uint32_t parent = parents_[page];
      if (parent != kNoEntry && parent > 0 && parent < depths_.size() &&
          depths_[parent] != kNoEntry) {
        depth = depths_[parent] + std::size_t{1};
      }
      // writeBetween opens one list at most, so a depth may exceed the one before it by only one.
      // With depths 0, 1, 2, 0 so far, a child of the third entry would want 3 but gets 1.
      depth = std::min({depth, *lastDepth_ + std::size_t{1}, kMaxContentsDepth});
    }
    depths_[page] = static_cast<std::uint32_t>(depth);
    lastDepth_ = depths_[page];
  }
}

void TableOfContents::writeBetween(BookWriter& writer, std::optional<std::size_t> before,
                                   std::size_t page) const {
  if (!before) return;
  const std::size_t depth = depthOf(page);
  const std::size_t above = depthOf(*before);
  // The item before is left open, because the new list belongs inside it.
  if (depth > above) {
    writer.lineBreak().startTag("ul").endStartTag().lineBreak();
    return;
  }
  writer.endTag("li").lineBreak();
  // Going from depth 2 to 0 ends the item before, then two lists, each with the item that held it.
  for (std::size_t level = above; level > depth; --level) {
    writer.endTag("ul").lineBreak().endTag("li").lineBreak();
  }
}

void TableOfContents::writeClosing(BookWriter& writer) const {
  // Without a placed entry no item is open, and only the outer list and the nav are left to end.
  if (lastDepth_) {
    writer.endTag("li").lineBreak();
    for (std::size_t level = *lastDepth_; level > 0; --level) {
      writer.endTag("ul").lineBreak().endTag("li").lineBreak();
    }
  }
  writer.endTag("ul").lineBreak().endTag("nav").lineBreak();
}

}  // namespace pagequilt::book
