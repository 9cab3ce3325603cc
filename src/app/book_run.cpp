#include "app/book_run.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/book_file.h"
#include "app/progress.h"
#include "app/work_dirs.h"
#include "book/epub/epub_book.h"
#include "book/html/book.h"
#include "book/order/next_page.h"
#include "book/order/page_reader.h"
#include "book/order/reading_order.h"
#include "book/page_location.h"
#include "core/command.h"
#include "core/constants.h"
#include "core/interruption.h"
#include "core/url.h"
#include "html/document.h"

namespace pagequilt {
namespace {

// Where the run's words go: out, the start, a line per page and the summary
// (nowhere with -q); err, errors and warnings. When standard error is a
// terminal, the progress line stands at its foot: err, and out when standard
// output is a terminal too, take it off the screen while they write a line
// and draw it again below; it goes for good before the summary. Elsewhere
// the words are written as they always were.
class Console {
 public:
  explicit Console(const RunSettings& settings) {
    if (settings.quiet) out_ = &quiet_;
    // wget's own messages (-a with -v) would be written into the line.
    if (settings.quiet || (settings.verbose && settings.wgetArgumentsGiven) ||
        !standardErrorTakesProgress()) {
      return;
    }
    display_.emplace(std::cerr, standardErrorColumns);
    errBuffer_.emplace(*std::cerr.rdbuf(), *display_);
    erasingErr_.rdbuf(&*errBuffer_);
    err_ = &erasingErr_;
    if (standardOutputIsATerminal()) {
      outBuffer_.emplace(*std::cout.rdbuf(), *display_);
      erasingOut_.rdbuf(&*outBuffer_);
      out_ = &erasingOut_;
    }
    // As std::cerr does: what was said on standard output comes first.
    erasingErr_.tie(out_);
  }
  ~Console() { finish(); }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  std::ostream& out() { return *out_; }
  std::ostream& err() { return *err_; }

  void show(const ProgressCounts& counts) {
    if (display_) display_->show(counts);
  }
  // The progress line goes for good, before the summary.
  void finish() {
    if (display_) display_->end();
  }
  // What an interruption writes: on a line of its own.
  std::string interruptionMessage(const std::string& message) const {
    return display_ ? ProgressDisplay::kErase + message : message;
  }

 private:
  std::optional<ProgressDisplay> display_;
  std::optional<ErasingBuffer> outBuffer_;
  std::optional<ErasingBuffer> errBuffer_;
  std::ostream quiet_{nullptr};
  std::ostream erasingOut_{nullptr};
  std::ostream erasingErr_{nullptr};
  std::ostream* out_ = &std::cout;
  std::ostream* err_ = &std::cerr;
};

book::ResourceMode resourceModeOf(const RunSettings& settings) {
  if (settings.singleFile) return book::ResourceMode::kEmbed;
  return settings.getPictures ? book::ResourceMode::kGather : book::ResourceMode::kPointAtOriginal;
}

book::BookSettings bookSettingsOf(const RunSettings& settings, const std::string& startUri) {
  std::error_code error;
  return {startUri, std::filesystem::absolute(kOutputDir, error).string(),
          joinPath(kOutputDir, kPicturesDir, kPathSeparator), kTempDir, resourceModeOf(settings)};
}

bool pageCannotBeHad(Console& console, const std::string& message) {
  console.err() << "ERROR: " << message << "; the book ends before this page.\n";
  return false;
}

// The next page, then the pages the contents lists after it.
std::vector<std::string> pagesAhead(const std::string& next, const book::ReadingOrder& order) {
  std::vector<std::string> uris{next};
  for (std::string& uri : order.upcoming(book::kPagesAhead - 1)) uris.push_back(std::move(uri));
  return uris;
}

// Follows the chain from the start page into the book (an HTML book or an
// e-book); false when it ended at a page that could not be had. The pages
// ahead are expected as soon as the page before them has named them, so
// that they download while that page is written into the book.
template <typename AnyBook>
bool mergeChain(AnyBook& book, book::ReadingOrder& order, book::PageFetcher& fetcher,
                const std::string& start, Console& console,
                const std::function<void()>& pageAdded) {
  std::string uri = start;
  while (true) {
    console.out() << book::displayName(uri) << std::endl;
    std::variant<html::Document, std::string> read = book::readPage(fetcher, uri);
    if (auto* failure = std::get_if<std::string>(&read)) {
      return pageCannotBeHad(console, *failure);
    }
    const html::Document& page = std::get<html::Document>(read);
    // A redirected page is read where it was found, as a browser reads it;
    // it keeps the section of the URI that led to it.
    const std::string location = fetcher.locationOf(uri);
    if (std::optional<book::ChainEnd> end = order.arrived(uri, location)) {
      console.out() << ">> " << end->message << "\n";
      return true;
    }
    const std::string base = book::baseUri(page, location);
    book::ReadingStep step = order.next(page, location, base);
    if (auto* next = std::get_if<book::NextPage>(&step)) {
      fetcher.expect(pagesAhead(next->uri, order));
    }
    book.addPage(page, uri, base, order.contentsParentOf(uri));
    pageAdded();
    if (auto* end = std::get_if<book::ChainEnd>(&step)) {
      if (!end->message.empty()) console.out() << ">> " << end->message << "\n";
      return true;
    }
    uri = std::move(std::get<book::NextPage>(step).uri);
  }
}

// The summary's first line; with a contents page, how the book covers it,
// and false after naming the listed pages it lacks.
template <typename AnyBook>
bool reportCoverage(const AnyBook& book, const book::ReadingOrder& order, Console& console) {
  const std::optional<book::Coverage> coverage = order.coverage();
  if (!coverage) {
    console.out() << "\n>> Merged " << book.pageCount() << " files.\n";
    return true;
  }
  console.out() << "\n>> " << coverage->summary(book.pageCount()) << "\n";
  const std::optional<std::string> shortfall = coverage->shortfall();
  if (shortfall) console.err() << "ERROR: " << *shortfall << "\n";
  return !shortfall;
}

template <typename AnyBook>
void gatherResources(AnyBook& book, book::PageFetcher& fetcher, Console& console) {
  if (book.anyResourcesToGather()) console.out() << ">> getting pictures...\n";
  for (const std::string& failure : book.gatherResources(fetcher)) {
    console.err() << "ERROR: " << failure << "\n";
  }
}

// Writes the book into its file; false after saying why not.
bool writeInto(book::Book& book, BookFile& file, const std::string& documentPath,
               Console& console) {
  std::optional<std::string> failure = book.write(file.stream(), documentPath);
  if (!failure && !file.finish()) failure = "Could not write to file \"" + documentPath + "\"";
  if (failure) console.err() << "ERROR: " << *failure << ". Exit.\n";
  return !failure;
}

bool writeInto(book::EpubBook& book, BookFile& file, const std::string& documentPath,
               Console& console) {
  book::EpubBook::Written written = book.write(file.partialPath());
  for (const std::string& leftOut : written.leftOut) console.err() << ">> " << leftOut << "\n";
  if (!written.failure && !file.finish()) {
    written.failure = "Could not write to file \"" + documentPath + "\"";
  }
  if (written.failure) console.err() << "ERROR: " << *written.failure << ". Exit.\n";
  return !written.failure;
}

// The progress line's counts; while pages are merged, how far the reading
// has come through the contents, for the estimate.
template <typename AnyBook>
ProgressCounts progressOf(const AnyBook& book, const book::ReadingOrder& order,
                          const book::FetchTally& tally, bool merging) {
  ProgressCounts counts;
  counts.pagesMerged = book.pageCount();
  counts.picturesFetched = tally.resources;
  counts.bytesRead = tally.bytes;
  if (const std::optional<book::ContentsProgress> contents = order.contentsProgress()) {
    counts.pagesExpected = counts.pagesMerged + contents->toCome;
    if (merging) {
      counts.entriesListed = contents->firstListed;
      counts.entriesRead = contents->firstRead;
    }
  }
  return counts;
}

// The run from the chain to the book's file and the summary; the exit status.
template <typename AnyBook>
int makeBook(AnyBook& book, book::PageFetcher& fetcher, const std::string& start, BookFile& file,
             const std::string& documentPath, Console& console) {
  book::ReadingOrder order(book.pages(), start);
  book::FetchTally tally;
  bool merging = true;
  const auto showProgress = [&] { console.show(progressOf(book, order, tally, merging)); };
  book::TallyingFetcher counting(fetcher, [&](const book::FetchTally& now) {
    tally = now;
    showProgress();
  });
  showProgress();
  bool complete = mergeChain(book, order, counting, start, console, showProgress);
  merging = false;
  gatherResources(book, counting, console);
  if (!writeInto(book, file, documentPath, console)) return 1;
  for (const std::string& leftOut : book.leftOutText()) console.err() << ">> " << leftOut << "\n";
  console.finish();
  interruption::setMessage("Interrupted.");
  ShellCommandRunner shell;
  removeTempDir(shell);
  complete = reportCoverage(book, order, console) && complete;
  console.out() << ">> Written to \"" << documentPath << "\"\n";
  return complete ? 0 : 1;
}

// The whole run, with the page retrieval and the console given.
int runBookWith(const RunSettings& settings, const std::string& startReference,
                book::PageFetcher& fetcher, Console& console) {
  interruption::setMessage(console.interruptionMessage("Interrupted; the book was not written."));
  if (!makeWorkDirs()) return 1;
  console.out() << ">> starting with \"" << startReference << "\"\n"
                << ">> getting html files...\n";
  const std::string documentPath = joinPath(kOutputDir, settings.outputFileName, kPathSeparator);
  BookFile file(documentPath);
  if (!file.isOpen()) {
    console.err() << "ERROR: Could not open file \"" << documentPath << "\" for writing. Exit.\n";
    return 1;
  }
  const std::string start = book::pageInDirectory(book::startUri(startReference));
  if (settings.epub) {
    std::error_code error;
    book::EpubBook book({start, std::filesystem::absolute(kOutputDir, error).string(), kTempDir,
                         std::time(nullptr)});
    return makeBook(book, fetcher, start, file, documentPath, console);
  }
  book::Book book(bookSettingsOf(settings, start));
  return makeBook(book, fetcher, start, file, documentPath, console);
}

}  // namespace

int runBook(const RunSettings& settings, const std::string& startReference,
            book::PageFetcher& fetcher) {
  Console console(settings);
  return runBookWith(settings, startReference, fetcher, console);
}

int runBook(const RunSettings& settings, const std::string& startReference) {
  Console console(settings);
  if (settings.wgetArgumentsGiven) {
    ShellCommandRunner shell;
    const Wget wget(shell, settings.wgetArguments);
    book::WgetPageFetcher fetcher(kTempDir, wget);
    return runBookWith(settings, startReference, fetcher, console);
  }
  HttpLimits limits;
  if (settings.downloadTimeout) limits.deadline = *settings.downloadTimeout;
  HttpClient client(limits, settings.verbose ? &console.err() : nullptr);
  book::CurlPageFetcher fetcher(kTempDir, client);
  return runBookWith(settings, startReference, fetcher, console);
}

}  // namespace pagequilt
