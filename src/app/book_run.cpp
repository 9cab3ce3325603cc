#include "app/book_run.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/book_chain.h"
#include "app/book_file.h"
#include "app/book_list.h"
#include "app/console.h"
#include "app/progress.h"
#include "app/work_dirs.h"
#include "book/epub/epub_book.h"
#include "book/html/book.h"
#include "book/order/reading_order.h"
#include "book/page_location.h"
#include "book/pdf/chromium.h"
#include "book/pdf/pdf_book.h"
#include "core/command.h"
#include "core/constants.h"
#include "core/interruption.h"
#include "core/uri.h"
#include "core/url.h"

namespace pagequilt {
namespace {

book::ResourceMode resourceModeOf(const RunSettings& settings) {
  if (settings.singleFile) return book::ResourceMode::kEmbed;
  return settings.getPictures ? book::ResourceMode::kGather : book::ResourceMode::kPointAtOriginal;
}

book::BookSettings bookSettingsOf(const RunSettings& settings, const book::PageAddress& start) {
  std::error_code error;
  return {start, std::filesystem::absolute(kOutputDir, error).string(),
          joinPath(kOutputDir, kPicturesDir, kPathSeparator), kTempDir, resourceModeOf(settings)};
}

// The summary's first line; with a contents page, how the book covers it,
// and false after naming the listed pages it lacks.
template <typename AnyBook>
bool reportCoverage(const AnyBook& book, const book::ReadingOrder& order, Console& console) {
  const std::optional<book::Coverage> coverage = order.coverage();
  if (!coverage) {
    console.say("");
    console.say(">> Merged " + std::to_string(book.pageCount()) + " files.");
    return true;
  }
  console.say("");
  console.say(">> " + coverage->summary(book.pageCount()));
  const std::optional<std::string> shortfall = coverage->shortfall();
  if (shortfall) console.warn("ERROR: " + *shortfall);
  return !shortfall;
}

template <typename AnyBook>
void gatherResources(AnyBook& book, book::PageFetcher& fetcher, Console& console) {
  if (book.anyResourcesToGather()) console.say(">> getting pictures...");
  for (const std::string& failure : book.gatherResources(fetcher)) {
    console.warn("ERROR: " + failure);
  }
}

// Writes the book into its file; false after saying why not.
template <typename AnyBook>
bool writeInto(AnyBook& book, BookFile& file, Console& console) {
  const BookFile::Written written = file.write(book);
  for (const std::string& leftOut : written.leftOut) console.warn(">> " + leftOut);
  if (written.failure) console.warn("ERROR: " + *written.failure + ". Exit.");
  return !written.failure;
}

// The PDF's writing takes the browser's time: the line says what the run waits for.
bool writeInto(book::PdfBook& book, BookFile& file, Console& console) {
  console.say(">> printing the PDF...");
  const BookFile::Written written = file.write(book);
  if (written.failure) console.warn("ERROR: " + *written.failure + ". Exit.");
  return !written.failure;
}

book::PdfSettings pdfSettingsOf(const RunSettings& settings, const book::PageAddress& start,
                                const std::string& chromium) {
  std::error_code error;
  return {start, std::filesystem::absolute(kTempDir, error).string(), chromium,
          settings.letterPaper ? book::PaperSize::kLetter : book::PaperSize::kA4,
          settings.downloadTimeout.value_or(kDownloadDeadline)};
}

// A start page that cannot be had leaves nothing behind: no book, and
// neither out/ nor tmp/, which the run made.
int nothingToWrite(const std::string& failure, BookFile& file, Console& console) {
  console.warn("ERROR: " + failure + "; no book was written.");
  file.discard();
  console.finish();
  ShellCommandRunner shell;
  removeWorkDirs(shell);
  return 1;
}

// The run from the chain to the book's file and the summary; the exit status.
template <typename AnyBook>
int makeBook(AnyBook& book, book::PageFetcher& fetcher, const book::PageAddress& start, bool whole,
             BookFile& file, const std::string& documentPath, Console& console) {
  ChainRun chain(book, start, whole, fetcher, console);
  const ChainOutcome outcome = chain.follow("the book goes on without it");
  if (outcome.startFailure) return nothingToWrite(*outcome.startFailure, file, console);
  gatherResources(book, chain.fetcher(), console);
  if (!writeInto(book, file, console)) return 1;
  for (const std::string& leftOut : book.leftOutText()) console.warn(">> " + leftOut);
  console.finish();
  interruption::setMessage("Interrupted.");
  ShellCommandRunner shell;
  removeTempDir(shell);
  const bool covered = reportCoverage(book, chain.order(), console);
  console.say(">> Written to \"" + documentPath + "\"");
  return covered && outcome.pagesLeftOut == 0 ? 0 : 1;
}

// The start page: a path, a file: URL of a local file, or an http(s) URL.
book::PageAddress startPage(const std::string& reference) {
  return book::PageAddress::ofStart(isFileUri(reference) ? pathFromFileUri(reference) : reference);
}

// The whole run, with the page retrieval and the console given.
int runBookWith(const RunSettings& settings, const std::string& startReference,
                book::PageFetcher& fetcher, Console& console) {
  const book::PageAddress start = startPage(startReference);
  if (settings.list) return listReadingOrder(start, settings.whole, fetcher, console);
  interruption::setMessage(console.interruptionMessage("Interrupted; the book was not written."));
  std::optional<std::string> chromium;
  if (settings.pdf) {
    chromium = book::findChromium(std::getenv(book::kChromiumSetting), std::getenv("PATH"));
    if (!chromium) {
      console.warn("ERROR: " + book::chromiumMissing() + ". Exit.");
      return 1;
    }
  }
  if (!makeWorkDirs()) return 1;
  console.say(">> starting with \"" + startReference + "\"");
  console.say(">> getting html files...");
  const std::string documentPath = joinPath(kOutputDir, settings.outputFileName, kPathSeparator);
  BookFile file(documentPath);
  if (!file.isOpen()) {
    console.warn("ERROR: Could not open file \"" + documentPath + "\" for writing. Exit.");
    return 1;
  }
  if (settings.pdf) {
    book::PdfBook book(pdfSettingsOf(settings, start, *chromium));
    return makeBook(book, fetcher, start, settings.whole, file, documentPath, console);
  }
  if (settings.epub) {
    std::error_code error;
    book::EpubBook book({start, std::filesystem::absolute(kOutputDir, error).string(), kTempDir,
                         std::time(nullptr), settings.bookTitle, settings.bookAuthor,
                         settings.bookLanguage});
    return makeBook(book, fetcher, start, settings.whole, file, documentPath, console);
  }
  book::Book book(bookSettingsOf(settings, start));
  return makeBook(book, fetcher, start, settings.whole, file, documentPath, console);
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
  HttpClient client(limits, settings.verbose ? &console.log() : nullptr);
  book::CurlPageFetcher fetcher(kTempDir, client);
  return runBookWith(settings, startReference, fetcher, console);
}

}  // namespace pagequilt
