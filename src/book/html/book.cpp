/*
 * Gathers pages into one HTML document in two phases. addPage appends a page's contents entry and
 * section to two temporary files in the order pages arrive, with markers for what is not known
 * yet, and notes in stored_ where they end. write then takes the book's order from pages_, reads
 * the pieces back in that order and settles their markers. Helper threads read and settle most of
 * the sections, while the calling thread alone writes the document. As write closes the temporary
 * files, it comes once, after the last addPage.
 */
#include "book/html/book.h"

#include <fcntl.h>

#include <algorithm>
#include <deque>
#include <future>
#include <memory>

#include "book/content/content.h"
#include "book/content/page_rewriter.h"
#include "book/content/section_writer.h"
#include "book/order/next_page.h"
#include "core/constants.h"
#include "core/file_io.h"
#include "core/url.h"
#include "core/worker_pool.h"

namespace pagequilt::book {
namespace {

// One stream both writes a file and reads it back. Binary mode keeps the offsets in stored_ equal
// to bytes in the file, and trunc creates the file or empties an old one.
constexpr std::ios::openmode kReadWrite =
    std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc;

std::string tmpFile(const std::string& tmpDirectory, const char* name) {
  return joinPath(tmpDirectory, name, kPathSeparator);
}

// Settles the markers of the book's links and resources.
// Links: BookLinks, or a BookLinks::Settler on a thread of its own.
template <typename Links>
class BookResolver : public MarkerResolver {
 public:
  // The links, resources and titles are held by reference and must outlive the resolver, while
  // omission_ belongs to this resolver alone.
  BookResolver(Links& links, const BookResources& resources, const PageTitles& titles,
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
  Links& links_;
  const BookResources& resources_;
  const PageTitles& titles_;
  TemplateOmission omission_;
};

}  // namespace

// Members are initialised in the order of their declaration, so the two paths have to stay
// declared before the streams that open them.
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
  // The first page added, which need not be the first in the book's order, gives the document its
  // head.
  if (pages_.pageCount() == 0) {
    head_ = bookHead(page);
    BookWriter head(styles_);
    writeStylesheetsOf(page, resources_, {base, address.isRemote()}, head);
  }
  const std::string& identity = address.identity();
  std::optional<std::size_t> parent =
      parentPageIn(pages_, read.neighbours.parentCandidates, base, identity);
  // The page's own links to a parent come first; the parent the caller offers only fills the gap.
  if (!parent) parent = contentsParent;
  const std::string anchor = pages_.beginPage(identity, anchors_.anchorFor(address));
  // Offsets run on from the page before, so a page begins where its predecessor ends: sections of
  // 300 and 200 bytes get the ends 300 and 500, and page 1 is bytes 300 to 500.
  Stored stored = stored_.empty()
                      ? Stored{}
                      : Stored{stored_.back().sectionEnd, stored_.back().entryEnd, std::string()};
  std::string entry;
  BookWriter entryWriter(entry);
  const std::string title = pageTitleText(page);
  // A page without a title gets an empty slot, so that entryTitles_ can be indexed by page number,
  // as stored_ is.
  entryTitles_.push_back(title.empty() ? std::nullopt : titles_.add(title));
  contents_.writeEntry(entryWriter, anchor, entryTitles_.back(), parent);
  contentsFile_ << entry;
  stored.entryEnd += entry.size();
  stored.sectionEnd += writeSection(read, address, base);
  stored.source = address.sourceName();
  stored_.push_back(std::move(stored));
}

// Returns the section's length, from which addPage works out its end in the file. The closing is
// stored with the section, but the opening is not; settleRun writes it.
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
    // A failed write does not stop the copying: it stays in the document's state, which writeWhole
    // tests at the end. False from copySettled therefore means that reading failed.
    document << settled;
    return true;
  });
}

// The entries in the book's order, the lists that nest them written
// between them.
bool Book::writeContents(const std::vector<std::size_t>& order, MarkerResolver& resolver,
                         std::ostream& document) {
  // Comes before writeBetween here and before settleRun asks for a page's depth, since the nesting
  // follows the book's order.
  contents_.placeInOrder(order);
  std::optional<std::size_t> before;
  for (const std::size_t page : order) {
    std::string between;
    BookWriter betweenWriter(between, BookWriter::Stage::kSettled);
    contents_.writeBetween(betweenWriter, before, page);
    document << between;
    // The range follows the page's number, not its place in the order: with the order 0, 2, 1, the
    // second entry copied starts at stored_[1].entryEnd.
    const std::uint64_t begin = page == 0 ? 0 : stored_[page - 1].entryEnd;
    if (!copySettled(contentsFile_, begin, stored_[page].entryEnd, resolver, document)) {
      return false;
    }
    before = page;
  }
  return true;
}

// Sections that need not wait are settled into one growing piece, and a waiting one stands alone.
// Two free sections, a waiting one and another free one make three pieces, which keep the order of
// the pages.
void Book::addSection(std::string& section, const TemplateBlocks& templates,
                      std::vector<SettledRun::Piece>& pieces) {
  if (templates.waitsForOrder(section)) {
    pieces.push_back({std::move(section), true});
    // A moved-from string has no specified value, and the caller uses this one again.
    section = std::string();
    return;
  }
  if (pieces.empty() || pieces.back().waitsForOrder) pieces.emplace_back();
  OrderFreeBlocks blocks(templates);
  settleMarkers(section, pieces.back().text, blocks);
}

// A run is closed once it has reached kRunBytes, so its last page may take it beyond. Were the
// limit 100, sections of 60, 60 and 30 bytes would give one run of two pages and one of a single
// page.
std::vector<Book::PageRun> Book::pageRunsOf(const std::vector<std::size_t>& order) const {
  std::vector<PageRun> runs;
  // Starting at the limit makes the first page open a run, so runs.back() exists below; an empty
  // order gives no runs.
  std::uint64_t bytes = kRunBytes;
  for (std::size_t at = 0; at < order.size(); ++at) {
    if (bytes >= kRunBytes) {
      runs.push_back({at, at});
      bytes = 0;
    }
    const std::size_t page = order[at];
    bytes += stored_[page].sectionEnd - (page == 0 ? 0 : stored_[page - 1].sectionEnd);
    runs.back().end = at + 1;
  }
  return runs;
}

// Runs on a helper thread, so it has its own link settler, resolver and buffers, and changes
// nothing in the book. The descriptor is shared by the runs, with each read naming its own offset.
Book::SettledRun Book::settleRun(const std::vector<std::size_t>& order, PageRun run,
                                 int sections) const {
  BookLinks::Settler links(links_);
  BookResolver<BookLinks::Settler> resolver(links, resources_, titles_, templates_);
  SettledRun settled;
  std::string pending;
  std::string text;
  for (std::size_t at = run.begin; at < run.end; ++at) {
    const std::size_t page = order[at];
    std::string opening;
    BookWriter writer(opening);
    const bool chapter = printCopy_ && contents_.depthOf(page) == 0;
    writeSectionOpening(writer, pages_.anchorOf(page), stored_[page].source, chapter);
    text.clear();
    settleAllButBlocks(opening, text, resolver);
    const std::uint64_t end = stored_[page].sectionEnd;
    for (std::uint64_t from = page == 0 ? 0 : stored_[page - 1].sectionEnd; from < end;) {
      // Reads at most 64 KiB at a time: a section of 150,000 bytes comes as 65,536, 65,536 and
      // 18,928.
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(end - from, 1 << 16));
      const std::size_t had = pending.size();
      // stored_ says these bytes are in the file, so a short read is a failure too. The run is
      // given up, and writeSections returns false.
      if (readAt(sections, from, want, pending) != 0 || pending.size() != had + want) return {};
      from += want;
      // Only what was settled is removed. A marker cut by the end of a read stays in pending, and
      // the next read completes it.
      pending.erase(0, settleAllButBlocks(pending, text, resolver));
    }
    // A marker cut by the section's end is dropped, as settleMarkersOf drops it.
    pending.clear();
    addSection(text, templates_, settled.pieces);
  }
  settled.sectionsRead = true;
  // Unread links do not stop the run; writeWhole reports them once the sections are written.
  settled.linksRead = !links.failed();
  return settled;
}

// The sections are settled on helper threads, a run of pages each, all but
// the template blocks with words: such a block is kept only where it first
// stands in the book's order, so the sections that hold one are settled
// here, run after run in that order.
bool Book::writeSections(const std::vector<std::size_t>& order, MarkerResolver& resolver,
                         std::ostream& document) {
  // The helpers read through a descriptor of their own, which does not see what is still in the
  // stream's buffer.
  if (!sections_.flush() || !links_.readyForSettlers()) return false;
  // Stands before the first job starts, as addSection then asks templates_ from several threads.
  templates_.countSightings();
  const FileDescriptor sections(::open(sectionsPath_.c_str(), O_RDONLY | O_CLOEXEC));
  if (!sections.isOpen()) return false;
  const std::vector<PageRun> runs = pageRunsOf(order);
  // Four settle a run as fast as the file takes it, near enough: each more
  // keeps its own buffers (about 0.4 MB) for 0.6 ms less on 1,002 pages.
  const unsigned helpers = std::min(wideHelperThreads(), 4u);
  std::deque<std::future<SettledRun>> ahead;
  // Declared after the descriptor and the runs, the pool is destroyed before them, which matters
  // when an early return leaves jobs behind.
  WorkerPool pool(helpers);
  std::size_t next = 0;
  std::string settled;
  while (next < runs.size() || !ahead.empty()) {
    // A few runs ahead of the one written, so that memory stays bounded.
    while (next < runs.size() && ahead.size() < helpers + 2) {
      // A packaged_task can only be moved; held by a shared_ptr, it lets the lambda given to the
      // pool be copied. The run and descriptor are captured by value, as next moves on before the
      // job may start.
      auto job = std::make_shared<std::packaged_task<SettledRun()>>(
          [this, &order, run = runs[next], fd = sections.get()] {
            return settleRun(order, run, fd);
          });
      ahead.push_back(job->get_future());
      pool.run([job] { (*job)(); });
      ++next;
    }
    // Waits for the oldest run even when later ones are done, which keeps the sections in the
    // book's order. An exception thrown in the job comes out here.
    const SettledRun run = ahead.front().get();
    ahead.pop_front();
    if (!run.sectionsRead) return false;
    linksUnread_ |= !run.linksRead;
    // A run is written at once: a write of a page's size into the file
    // costs about as much as one of a run's.
    if (run.pieces.size() == 1 && !run.pieces.front().waitsForOrder) {
      document << run.pieces.front().text;
      continue;
    }
    settled.clear();
    for (const SettledRun::Piece& piece : run.pieces) {
      if (piece.waitsForOrder) {
        // The same resolver settles these pieces for the whole book, in order, so it can tell
        // where a block stands first.
        settleMarkers(piece.text, settled, resolver);
      } else {
        settled += piece.text;
      }
    }
    document << settled;
  }
  return true;
}

std::optional<std::string> Book::write(std::ostream& document, const std::string& documentName) {
  // Early returns of writeWhole end here too, so the files are let go after a failure as well.
  std::optional<std::string> failure = writeWhole(document, documentName);
  // Let go now, the space the files hold comes back when the temporary
  // directory is removed, on the threads that remove it, not when the book
  // goes after the run's last message.
  sections_.close();
  contentsFile_.close();
  links_.letGo();
  return failure;
}

// Writes the document front to back: head and styles, contents, sections, closing. A failure is
// returned as a message, by which time part of the document may already be written.
std::optional<std::string> Book::writeWhole(std::ostream& document,
                                            const std::string& documentName) {
  for (auto [file, path] :
       {std::pair{&sections_, &sectionsPath_}, {&contentsFile_, &contentsPath_}}) {
    // addPage does not test its writes. One that failed stays in the stream's state and is
    // reported here, before anything is read back.
    if (!file->flush()) return "Could not write to file \"" + *path + "\"";
  }
  BookResolver<BookLinks> resolver(links_, resources_, titles_, templates_);
  std::string opening;
  settleMarkers(styles_, opening, resolver);
  BookWriter sharedPictures(opening, BookWriter::Stage::kSettled);
  resources_.writeSharedPictures(sharedPictures);
  if (const std::optional<std::string> manual = titles_.manualTitle()) {
    // The head holds HTML, so the plain title is escaped before it replaces the first page's.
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
  // links_ covers what this thread settled, linksUnread_ what the helpers did. Both are complete
  // only after the sections.
  if (links_.failed() || linksUnread_) {
    return "Could not read the links back from the temporary directory";
  }
  // Tested after the flush, so that it covers the unchecked writes above, down to the last
  // buffered bytes.
  if (!document) return "Could not write to file \"" + documentName + "\"";
  return std::nullopt;
}

// Lists the entries in the book's order, not the order in which pages were added. Titles are plain
// text here, unlike the escaped ones resolve writes, and a page without one is listed under its
// anchor.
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
