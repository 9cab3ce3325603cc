#include "book/toc/contents.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "book/order/next_page.h"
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

std::optional<std::size_t> parentPageIn(BookPages& pages, const html::Document& page,
                                        const std::string& base, const std::string& identity) {
  for (const std::string& reference : parentPageCandidates(page)) {
    const std::string target = pageAt(reference, base);
    if (!isPageUri(target)) continue;
    const std::string parent = pages.identityOf(target);
    const std::optional<std::size_t> number = pages.pageNumberOf(parent);
    if (number && parent != identity) return number;
  }
  return std::nullopt;
}

void TableOfContents::writeOpening(BookWriter& writer) {
  writer.startTag("nav").attribute("class", "pagequilt-toc").endStartTag().lineBreak();
  writer.startTag("ul").endStartTag().lineBreak();
}

std::size_t TableOfContents::depthFor(std::optional<std::size_t> parentPage) const {
  if (depths_.empty()) return 0;
  std::size_t depth = 0;
  if (parentPage && *parentPage > 0 && *parentPage < depths_.size()) {
    depth = depths_[*parentPage] + std::size_t{1};
  }
  return std::min({depth, depths_.back() + std::size_t{1}, kMaxContentsDepth});
}

void TableOfContents::writeEntry(BookWriter& writer, const std::string& anchor,
                                 std::optional<std::size_t> title,
                                 std::optional<std::size_t> parentPage) {
  const std::size_t depth = depthFor(parentPage);
  if (!depths_.empty() && depth > depths_.back()) {
    writer.lineBreak().startTag("ul").endStartTag().lineBreak();
  } else if (!depths_.empty()) {
    writer.endTag("li").lineBreak();
    for (std::size_t level = depths_.back(); level > depth; --level) {
      writer.endTag("ul").lineBreak().endTag("li").lineBreak();
    }
  }
  depths_.push_back(static_cast<std::uint32_t>(depth));
  writer.startTag("li")
      .endStartTag()
      .startTag("a")
      .attribute("href", fragmentLink(anchor))
      .endStartTag();
  if (title) {
    writer.marker(MarkerKind::kTitle, *title);
  } else {
    writer.text(anchor);
  }
  writer.endTag("a");
}

void TableOfContents::writeClosing(BookWriter& writer) const {
  if (!depths_.empty()) {
    writer.endTag("li").lineBreak();
    for (std::size_t level = depths_.back(); level > 0; --level) {
      writer.endTag("ul").lineBreak().endTag("li").lineBreak();
    }
  }
  writer.endTag("ul").lineBreak().endTag("nav").lineBreak();
}

}  // namespace pagequilt::book
