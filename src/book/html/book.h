// A book in the making. Each page added becomes a section of the book and
// an entry of its table of contents; both wait in files of the temporary
// directory, with the links' records, until the chain has ended and the
// links can be settled. Then write() puts the book together: the first
// page's head, the table of contents, the sections, in the order the book
// holds its pages (BookPages::order), every marker settled. In memory the
// book keeps each page's identity, anchor and source, where its section and
// entry end in their files, and a fingerprint of each id, never the pages'
// text.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "book/book_core.h"
#include "book/book_pages.h"
#include "book/content/book_links.h"
#include "book/html/book_document.h"
#include "book/order/read_page.h"
#include "book/page_location.h"
#include "book/resources/resources.h"
#include "book/toc/contents.h"
#include "html/document.h"

namespace pagequilt::book {

struct BookSettings {
  PageAddress start;
  std::string documentDirectory;  // absolute
  std::string picturesDirectory;
  std::string tmpDirectory;
  ResourceMode resourceMode = ResourceMode::kPointAtOriginal;
  // The book is the copy that is printed into a PDF.
  std::optional<PrintCopy> printCopy = std::nullopt;
};

class Book : public BookCore {
 public:
  explicit Book(const BookSettings& settings);

  // Adds the page fetched from the address, its references resolving
  // against base. Its table of contents entry goes below the page it names
  // as the one above it, else below contentsParent (where the manual's
  // contents lists it).
  void addPage(const ReadPage& page, const PageAddress& address, const std::string& base,
               std::optional<std::size_t> contentsParent = std::nullopt);

  // Writes the whole book to the document of that name; returns why it
  // could not, if it could not. The book is written once: its temporary
  // files are let go then.
  std::optional<std::string> write(std::ostream& document, const std::string& documentName);

  // The table of contents, entry by entry in the book's order; after write.
  std::vector<ContentsEntry> contentsEntries() const;

 private:
  std::optional<std::string> writeWhole(std::ostream& document, const std::string& documentName);
  // Writes the page's section but its opening; returns its size.
  std::size_t writeSection(const ReadPage& page, const PageAddress& address,
                           const std::string& base);
  // Copies the bytes of the file from begin to end to the document with
  // their markers settled.
  static bool copySettled(std::fstream& file, std::uint64_t begin, std::uint64_t end,
                          MarkerResolver& resolver, std::ostream& document);
  bool writeContents(const std::vector<std::size_t>& order, MarkerResolver& resolver,
                     std::ostream& document);
  bool writeSections(const std::vector<std::size_t>& order, MarkerResolver& resolver,
                     std::ostream& document);
  // The pages of the book's order from begin to end, their sections about
  // kRunBytes together, the last run fewer.
  struct PageRun {
    std::size_t begin;
    std::size_t end;
  };
  static constexpr std::uint64_t kRunBytes = 64 * 1024;
  std::vector<PageRun> pageRunsOf(const std::vector<std::size_t>& order) const;
  // The run's text, read from the descriptor of the sections' file, its
  // sections opened and their markers settled, in pieces: each either
  // finished, or one section whose template blocks wait for the book's
  // order (a template block with words is kept where it first stands), every
  // other marker settled. And whether the sections, and their links, could
  // be read back. Needs the template's sightings counted.
  struct SettledRun {
    struct Piece {
      std::string text;
      bool waitsForOrder = false;
    };
    std::vector<Piece> pieces;
    bool sectionsRead = false;
    bool linksRead = false;
  };
  SettledRun settleRun(const std::vector<std::size_t>& order, PageRun run, int sections) const;
  // Adds the section, every marker settled but those of template blocks, to
  // the run's pieces: finished, unless a template block in it waits for the
  // book's order.
  static void addSection(std::string& section, const TemplateBlocks& templates,
                         std::vector<SettledRun::Piece>& pieces);

  // Where a page's section and table of contents entry end in their files
  // (each begins where the page's before it ends), and what its section
  // opens with: its source, with whether it begins a chapter of the printed
  // copy known only in the book's order.
  struct Stored {
    std::uint64_t sectionEnd = 0;
    std::uint64_t entryEnd = 0;
    std::string source;
  };

  std::string sectionsPath_;
  std::string contentsPath_;
  TableOfContents contents_;
  std::vector<std::optional<std::size_t>> entryTitles_;  // by page number
  std::vector<Stored> stored_;                           // by page number
  std::optional<PrintCopy> printCopy_;
  BookHead head_;
  std::string styles_;  // the head's stylesheets, markers and all
  std::fstream sections_;
  std::fstream contentsFile_;
  bool linksUnread_ = false;  // a helper could not read a link back
};

}  // namespace pagequilt::book
