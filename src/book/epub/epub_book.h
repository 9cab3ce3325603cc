// A book in the making written as an EPUB 3 e-book: one XHTML content
// document per page, named by the page's number, in the spine in the book's
// order (BookPages::order), a navigation document nested as the HTML book's
// table of contents, and the pictures, stylesheets
// and fonts the pages use, each stored once; an NCX holds the same
// contents for EPUB 2 readers. The pages, links and resources
// are known as the HTML book knows them (BookPages, BookLinks,
// BookResources); the content documents wait in one file of the temporary
// directory until the chain has ended and their links can be settled, and
// are then streamed into the container one after the other; so do the
// entries of the contents, whose lists are written around them then. In memory the
// book keeps what the HTML book keeps and a few numbers a page.
#pragma once

#include <cstdint>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "book/book_core.h"
#include "book/book_pages.h"
#include "book/content/book_links.h"
#include "book/epub/zip_container.h"
#include "book/order/page_fetch.h"
#include "book/order/read_page.h"
#include "book/page_location.h"
#include "book/resources/resources.h"
#include "book/toc/contents.h"
#include "html/document.h"

namespace pagequilt::book {

struct EpubSettings {
  PageAddress start;
  std::string documentDirectory;  // absolute
  std::string tmpDirectory;
  std::time_t modified = 0;  // the book's dcterms:modified
  // Given on the command line; empty takes the manual's title, no author,
  // the first page's language.
  std::string title;
  std::string author;
  std::string language;
};

class EpubBook : public BookCore {
 public:
  explicit EpubBook(const EpubSettings& settings);

  // Adds the page fetched from the address, its references resolving
  // against base. contentsParent: the page the manual's contents lists it
  // under, if any.
  void addPage(const ReadPage& page, const PageAddress& address, const std::string& base,
               std::optional<std::size_t> contentsParent = std::nullopt);

  // Writes the e-book to the file at path. Returns why it could not, or the
  // sentences on what was left out of it.
  struct Written {
    std::optional<std::string> failure;
    std::vector<std::string> leftOut;
  };
  // The book is written once: its temporary files are let go then.
  Written write(const std::string& path);

 private:
  Written writeWhole(const std::string& path);
  struct Chapter {
    std::uint64_t begin = 0;
    std::uint64_t headEnd = 0;  // where the stylesheets go
    std::uint64_t end = 0;
    bool svg = false;  // as written; settling may leave a template block with it out
    bool mathml = false;
  };
  struct Resource {
    std::string name;   // in the resources' directory
    std::string entry;  // in the container's pictures directory
    std::string mediaType;
  };
  // A stylesheet of the first page's head: a <link> to a file, or a <style>.
  struct HeadStyle {
    std::optional<Value> href;
    std::string media;  // the link's media; a print stylesheet stays print-only
    std::string style;  // the <style> element, markers and all
  };
  class Resolver;
  class ForeignSeen;

  void writeHeadStyles(const html::Document& firstPage, const Referrer& from);
  // title: the entry's text, unless the book's titles keep it as titleNumber.
  void writeContentsEntry(const std::string& title, std::optional<std::size_t> titleNumber,
                          std::optional<std::size_t> parent);
  void writeChapter(const PageContent& content, const std::string& title, const Referrer& from);
  std::vector<Resource> keptResources(std::vector<std::string>& leftOut) const;
  std::string settledStyles(Resolver& resolver);
  // A chapter read from the descriptor of the documents' file: settled, the
  // head's stylesheets between its head and body, and what it holds; or, when
  // a template block in it waits for the book's order, as written.
  struct ReadChapter {
    bool read = false;  // its bytes could be read
    bool waits = false;
    std::string head;  // as written, when it waits
    std::string body;
    std::string document;  // settled, when it does not
    bool svg = false;
    bool mathml = false;
    bool placeholderUsed = false;
    bool linksRead = true;
  };
  // On a helper thread, once the links are ready for settlers and the
  // template's sightings counted.
  ReadChapter readChapter(std::size_t page, int documents, const Resolver& bookResolver,
                          const std::string& styles) const;
  // The chapter's document, settled here if it waited, in the book's order;
  // what it holds noted in the chapter.
  static std::string settleInOrder(ReadChapter& read, Chapter& chapter, Resolver& resolver,
                                   const std::string& styles);
  // The chapter's head, the stylesheets, its body, settled; whether the body
  // holds SVG or MathML, when the chapter as written did.
  static std::string settleDocument(const ReadChapter& read, const Chapter& chapter,
                                    Resolver& resolver, const std::string& styles, bool& svg,
                                    bool& mathml);
  bool writeChapters(ZipContainer& zip, Resolver& resolver, const std::vector<std::size_t>& order);
  bool writeNavigation(ZipContainer& zip, const std::vector<std::size_t>& order);
  bool writeNcx(ZipContainer& zip, const std::vector<std::size_t>& order);
  bool writeResources(ZipContainer& zip, const std::vector<Resource>& resources, bool placeholder);
  std::string packageDocument(const std::vector<Resource>& resources, bool placeholder,
                              const std::vector<std::size_t>& order) const;

  std::string startUri_;
  std::time_t modified_;
  std::string documentsPath_;
  std::string navigationPath_;
  std::string resourcesDir_;
  TableOfContents contents_;
  std::string title_;
  std::string givenTitle_;
  std::string author_;
  std::string givenLanguage_;
  std::string language_ = "en";
  std::vector<HeadStyle> styles_;
  std::vector<Chapter> chapters_;
  // Where each page's entry ends in the navigation document's file and in
  // the NCX's; each begins where the page's before it ends.
  struct EntryEnds {
    std::uint64_t navigation = 0;
    std::uint64_t ncx = 0;
  };
  std::vector<EntryEnds> entries_;
  std::fstream documents_;
  std::fstream navigation_;
  std::string ncxPath_;
  std::fstream ncx_;          // the NCX's navigation points, for readers of EPUB 2
  bool linksUnread_ = false;  // a settler could not read the links back
};

// "ch0042.xhtml" for the page numbered 41.
std::string chapterName(std::size_t page);

// The package's identifier for the book started at the URI: "urn:uuid:"
// and a UUID made from the URI, the same for every run.
std::string bookIdentifier(const std::string& startUri);

// A language tag as the package takes it ("en_US" gives "en-US"); "en"
// for anything that is no tag.
std::string languageTag(std::string_view lang);

}  // namespace pagequilt::book
