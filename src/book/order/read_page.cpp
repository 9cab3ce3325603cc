/*
 * Derives a page's content, links and repeat key once, from its parsed tree.
 */
#include "book/order/read_page.h"

#include "book/order/reading_order.h"

namespace pagequilt::book {

// document must stay the first member declared: the others are computed from it, parsed being
// moved-from by then.
ReadPage::ReadPage(html::Document parsed)
    : document(std::move(parsed)),
      content(selectContent(document)),
      baseHref(baseHrefOf(document)),
      repeatKey(repeatKeyOf(document)),
      neighbours(neighbourLinksOf(document)),
      specialLinks(specialLinksOf(document)) {}

std::string ReadPage::baseFor(const std::string& pageUri) const {
  return baseUri(baseHref, pageUri);
}

}  // namespace pagequilt::book
