#include "book/html/book.h"

#include <algorithm>

#include "book/content/content.h"
#include "book/content/page_rewriter.h"
#include "book/content/section_writer.h"
#include "book/order/next_page.h"
#include "core/constants.h"
#include "core/url.h"

namespace pagequilt::book {
namespace {

constexpr std::ios::openmode kReadWrite =
    std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc;

std::string tmpFile(const std::string& tmpDirectory, const char* name) {
  return joinPath(tmpDirectory, name, kPathSeparator);
}

// Settles the markers of the book's links and resources.
class BookResolver : public MarkerResolver {
 public:
  BookResolver(BookLinks& links, const BookResources& resources, const PageTitles& titles,
               const TemplateBlocks& templates)
      : links_(links), resources_(resources), titles_(titles), omission_(templates) {}
  bool omitsBlock(std::size_t index) override { return omission_.omits(index); }
  void resolve(MarkerKind kind, std::size_t index, std::string& out) override {
    if (kind == MarkerKind::kLink) {
      links_.settle(index, out);
    } else if (kind == MarkerKind::kTitle) {
      appendEscapedHtml(out, titles_.entryTitle(index));
    } else {
      resources_.settle(kind, index, out);
    }
  }

 private:
  BookLinks& links_;
  const BookResources& resources_;
  const PageTitles& titles_;
  TemplateOmission omission_;
};

}  // namespace

Book::Book(const BookSettings& settings)
    : BookCore(settings.start, settings.documentDirectory,
               tmpFile(settings.tmpDirectory, "book-links"), settings.resourceMode,
               settings.picturesDirectory, settings.tmpDirectory),
      sectionsPath_(tmpFile(settings.tmpDirectory, "book-sections.html")),
      contentsPath_(tmpFile(settings.tmpDirectory, "book-contents.html")),
      printCopy_(settings.printCopy),
      sections_(sectionsPath_, kReadWrite),
      contentsFile_(contentsPath_, kReadWrite) {
  resources_.matchRenamedIds();
}

void Book::addPage(const ReadPage& read, const PageAddress& address, const std::string& base,
                   std::optional<std::size_t> contentsParent) {
  const html::Document& page = read.document;
  if (pages_.pageCount() == 0) {
    head_ = bookHead(page);
    BookWriter head(styles_);
    writeStylesheetsOf(page, resources_, {base, address.isRemote()}, head);
  }
  const std::string& identity = address.identity();
  std::optional<std::size_t> parent =
      parentPageIn(pages_, read.neighbours.parentCandidates, base, identity);
  if (!parent) parent = contentsParent;
  const std::string anchor = pages_.beginPage(identity, anchors_.anchorFor(address));
  Stored stored = stored_.empty()
                      ? Stored{}
                      : Stored{stored_.back().sectionEnd, stored_.back().entryEnd, std::string()};
  std::string entry;
  BookWriter entryWriter(entry);
  const std::string title = pageTitleText(page);
  entryTitles_.push_back(title.empty() ? std::nullopt : titles_.add(title));
  contents_.writeEntry(entryWriter, anchor, entryTitles_.back(), parent);
  contentsFile_ << entry;
  stored.entryEnd += entry.size();
  stored.sectionEnd += writeSection(read, address, base);
  stored.source = address.sourceName();
  stored_.push_back(std::move(stored));
}

std::size_t Book::writeSection(const ReadPage& page, const PageAddress& address,
                               const std::string& base) {
  // The section's opening waits for the book's order, which decides
  // whether it begins a chapter of the printed copy.
  std::string section;
  BookWriter writer(section);
  const PageContent& content = page.content;
  templates_.countPage(content, address.displayName());
  const ContentFrame frame = contentFrame(content);
  writer.markedMarkup(frame.opening);
  PageRewriter rewriter(pages_, links_, resources_, {base, address.isRemote()});
  writeContent(page.document, content, &rewriter, section);
  writer.markedMarkup(frame.closing);
  writeSectionClosing(writer);
  sections_ << section;
  return section.size();
}

bool Book::copySettled(std::fstream& file, std::uint64_t begin, std::uint64_t end,
                       MarkerResolver& resolver, std::ostream& document) {
  return settleMarkersOf(file, begin, end, resolver, [&](std::string_view settled) {
    document << settled;
    return true;
  });
}

// The entries in the book's order, the lists that nest them written
// between them.
bool Book::writeContents(const std::vector<std::size_t>& order, MarkerResolver& resolver,
                         std::ostream& document) {
  contents_.placeInOrder(order);
  std::optional<std::size_t> before;
  for (const std::size_t page : order) {
    std::string between;
    BookWriter betweenWriter(between, BookWriter::Stage::kSettled);
    contents_.writeBetween(betweenWriter, before, page);
    document << between;
    const std::uint64_t begin = page == 0 ? 0 : stored_[page - 1].entryEnd;
    if (!copySettled(contentsFile_, begin, stored_[page].entryEnd, resolver, document)) {
      return false;
    }
    before = page;
  }
  return true;
}

bool Book::writeSections(const std::vector<std::size_t>& order, MarkerResolver& resolver,
                         std::ostream& document) {
  for (const std::size_t page : order) {
    std::string opening;
    BookWriter writer(opening);
    const bool chapter = printCopy_ && contents_.depthOf(page) == 0;
    writeSectionOpening(writer, pages_.anchorOf(page), stored_[page].source, chapter);
    std::string settled;
    settleMarkers(opening, settled, resolver);
    document << settled;
    const std::uint64_t begin = page == 0 ? 0 : stored_[page - 1].sectionEnd;
    if (!copySettled(sections_, begin, stored_[page].sectionEnd, resolver, document)) return false;
  }
  return true;
}

std::optional<std::string> Book::write(std::ostream& document, const std::string& documentName) {
  for (auto [file, path] :
       {std::pair{&sections_, &sectionsPath_}, {&contentsFile_, &contentsPath_}}) {
    if (!file->flush()) return "Could not write to file \"" + *path + "\"";
  }
  BookResolver resolver(links_, resources_, titles_, templates_);
  std::string opening;
  settleMarkers(styles_, opening, resolver);
  BookWriter sharedPictures(opening, BookWriter::Stage::kSettled);
  resources_.writeSharedPictures(sharedPictures);
  if (const std::optional<std::string> manual = titles_.manualTitle()) {
    head_.title = escapeHtml(*manual);
  }
  std::string head;
  BookWriter headWriter(head, BookWriter::Stage::kSettled);
  writeDocumentOpening(headWriter, head_, opening, printCopy_ ? &*printCopy_ : nullptr);
  TableOfContents::writeOpening(headWriter);
  document << head;
  const std::vector<std::size_t> order = pages_.order();
  if (!writeContents(order, resolver, document))
    return "Could not read \"" + contentsPath_ + "\" back";
  std::string middle;
  BookWriter middleWriter(middle, BookWriter::Stage::kSettled);
  contents_.writeClosing(middleWriter);
  document << middle;
  if (!writeSections(order, resolver, document))
    return "Could not read \"" + sectionsPath_ + "\" back";
  std::string closing;
  BookWriter closingWriter(closing, BookWriter::Stage::kSettled);
  writeDocumentClosing(closingWriter);
  document << closing << std::flush;
  if (links_.failed()) return "Could not read the links back from the temporary directory";
  if (!document) return "Could not write to file \"" + documentName + "\"";
  return std::nullopt;
}

std::vector<ContentsEntry> Book::contentsEntries() const {
  std::vector<ContentsEntry> entries;
  entries.reserve(entryTitles_.size());
  for (const std::size_t page : pages_.order()) {
    const std::optional<std::size_t> title = entryTitles_[page];
    const std::string& anchor = pages_.anchorOf(page);
    entries.push_back(
        {anchor, title ? titles_.entryTitle(*title) : anchor, contents_.depthOf(page)});
  }
  return entries;
}

}  // namespace pagequilt::book
