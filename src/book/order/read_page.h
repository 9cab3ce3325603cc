// A page read and parsed, with what the book needs of it that depends on the
// page alone, worked out as it is parsed: on a worker, for a page parsed
// ahead, so that the thread that merges the pages one after another (which
// bounds a run) spends no time on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "book/content/content.h"
#include "book/order/manual_contents.h"
#include "book/order/next_page.h"
#include "html/document.h"

namespace pagequilt::book {

struct ReadPage {
  explicit ReadPage(html::Document parsed);

  // The base against which its references resolve when it was read from
  // pageUri (see baseUri).
  std::string baseFor(const std::string& pageUri) const;

  html::Document document;
  PageContent content;                  // selectContent(document)
  std::optional<std::string> baseHref;  // its first <base href>
  // What tells it from a copy of another page (see repeatKeyOf).
  std::optional<std::uint64_t> repeatKey;
  NeighbourLinks neighbours;  // neighbourLinksOf(document)
  SpecialPages specialLinks;  // specialLinksOf(document)
};

}  // namespace pagequilt::book
