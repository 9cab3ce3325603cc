// What every kind of book is made of, the HTML book and the e-book alike:
// its pages and the names it gives out, the links of its pages, and the
// pictures and stylesheets it shows; and what the run asks of any book.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "book/book_pages.h"
#include "book/content/book_links.h"
#include "book/content/template_blocks.h"
#include "book/order/page_fetch.h"
#include "book/page_location.h"
#include "book/resources/resources.h"
#include "book/toc/page_titles.h"

namespace pagequilt::book {

class BookCore {
 public:
  BookPages& pages() { return pages_; }
  std::size_t pageCount() const { return pages_.pageCount(); }

  bool anyResourcesToGather() const { return resources_.anyToGather(); }
  // Fetches the resources the book keeps copies of; returns a sentence for
  // each that could not be had or was refused.
  std::vector<std::string> gatherResources(PageFetcher& fetcher);
  // Once every page has been added: what the pages leave out as navigation
  // that is their own text, not the site's template (template_blocks).
  std::vector<std::string> leftOutText() const { return templates_.leftOutText(); }

 protected:
  // documentDirectory: where the book is written, absolute; linksPath: a
  // file in the temporary directory for the links' records.
  BookCore(const PageAddress& start, const std::string& documentDirectory,
           const std::string& linksPath, ResourceMode mode, const std::string& picturesDirectory,
           const std::string& tmpDirectory);

  AnchorNamer anchors_;
  BookDirectory directory_;
  BookPages pages_;
  BookLinks links_;
  BookResources resources_;
  PageTitles titles_;
  TemplateBlocks templates_;
};

}  // namespace pagequilt::book
