// The book's table of contents: <nav class="pagequilt-toc"> with one link
// per page in chain order, as nested lists. A page sits one level below the
// page it names as the one above it (DocBook's, texinfo's, gtk-doc's "Up");
// the first page's children stand beside it, since it is most often the
// book's own table of contents. Lists nest at most kMaxContentsDepth deep:
// a chain of pages each naming the one before as its parent would otherwise
// nest as deep as the book is long, past what a browser will read. Written
// entry by entry, so that the entries can wait on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "book/book_pages.h"
#include "book/book_writer.h"
#include "html/document.h"

namespace pagequilt::book {

inline constexpr std::size_t kMaxContentsDepth = 6;  // levels below the top list

// The page of the book that the page names as the one above it (its "Up"),
// its references resolving against base; identity: the page's own.
std::optional<std::size_t> parentPageIn(BookPages& pages, const html::Document& page,
                                        const std::string& base, const std::string& identity);

// An entry as a reader sees it: the section it leads to, its title as text
// and how deep it stands (0 at the top).
struct ContentsEntry {
  std::string anchor;
  std::string title;
  std::size_t depth = 0;
};

class TableOfContents {
 public:
  static void writeOpening(BookWriter& writer);
  // Writes the next page's entry: its anchor and its title, by its number
  // in the book's titles (the anchor when it has none), under the page
  // numbered parentPage.
  void writeEntry(BookWriter& writer, const std::string& anchor, std::optional<std::size_t> title,
                  std::optional<std::size_t> parentPage);
  void writeClosing(BookWriter& writer) const;

  // The entry's depth; one more than the entry before it at the deepest, and
  // never more than kMaxContentsDepth.
  std::size_t depthFor(std::optional<std::size_t> parentPage) const;
  // The depth of the page's entry, once written.
  std::size_t depthOf(std::size_t page) const { return depths_[page]; }

 private:
  std::vector<std::uint32_t> depths_;  // of each page's entry
};

}  // namespace pagequilt::book
