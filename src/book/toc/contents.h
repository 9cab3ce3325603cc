// The book's table of contents: <nav class="pagequilt-toc"> with one link
// per page in the book's order, as nested lists. A page sits one level below
// the page it names as the one above it (DocBook's, texinfo's, gtk-doc's
// "Up"); the first page's children stand beside it, since it is most often
// the book's own table of contents. Lists nest at most kMaxContentsDepth
// deep: a chain of pages each naming the one before as its parent would
// otherwise nest as deep as the book is long, past what a browser will read.
// Each entry is written as its page is added, so that the entries can wait
// on disk; where the lists around them open and close depends on the order
// the book holds its pages in, known once the chain has ended, and is
// written then, between the entries.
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

// The page of the book that a page names as the one above it (its "Up"):
// the first of its parentPageCandidates that the book holds, resolving
// against base; identity: the page's own.
std::optional<std::size_t> parentPageIn(BookPages& pages,
                                        const std::vector<std::string>& parentCandidates,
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
  // Without writing anything, the next page's entry is under parentPage.
  void addEntry(std::optional<std::size_t> parentPage);

  // The entries in the book's order, by page number, each page once: their
  // depths follow from it. An entry sits below its parent when the parent
  // comes before it; one more than the entry before it at the deepest, and
  // never more than kMaxContentsDepth.
  void placeInOrder(const std::vector<std::size_t>& order);
  // The depth of the page's entry (0 at the top), once placed.
  std::size_t depthOf(std::size_t page) const { return page < depths_.size() ? depths_[page] : 0; }
  // What stands before the page's entry, the entry before it (none for the
  // first) given: the lists that open and close between them.
  void writeBetween(BookWriter& writer, std::optional<std::size_t> before, std::size_t page) const;
  // The lists' ends after the last entry placed.
  void writeClosing(BookWriter& writer) const;

 private:
  static constexpr std::uint32_t kNoEntry = static_cast<std::uint32_t>(-1);

  std::vector<std::uint32_t> parents_;  // by page number; kNoEntry for none
  std::vector<std::uint32_t> depths_;   // by page number, once placed
  std::optional<std::uint32_t> lastDepth_;
};

}  // namespace pagequilt::book
