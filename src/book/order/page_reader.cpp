#include "book/order/page_reader.h"

#include "html/encoding.h"
#include "html/xhtml_empty_elements.h"

namespace pagequilt::book {

std::variant<html::Document, std::string> readPage(PageFetcher& fetcher, const PageAddress& page) {
  std::string decoded;
  {
    FetchResult fetched = fetcher.fetch(page);
    if (auto* failure = std::get_if<FetchFailure>(&fetched)) return std::move(failure->message);
    decoded =
        html::decodePage(std::get<std::string>(fetched), fetcher.contentTypeOf(page.uri())).utf8;
  }
  auto parsed = html::parse(html::withXhtmlEmptyElements(std::move(decoded)));
  if (auto* failure = std::get_if<html::ParseFailure>(&parsed)) {
    return "Could not read \"" + page.displayName() + "\" as HTML: " + failure->reason;
  }
  return std::move(std::get<html::Document>(parsed));
}

}  // namespace pagequilt::book
