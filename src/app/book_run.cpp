/*
 * Chooses how pages are retrieved and which kind of book is built, then takes the run through to
 * its exit status. The public runBook sets up a wget or libcurl fetcher, with a page cache for
 * remote books, and passes it to runBookWith. That function settles the directories, the output
 * file and the book type, and makeBook does the same steps for each type: follow the chain, gather
 * resources, write, report. Setup problems end the run before the chain starts.
 */
#include "app/book_run.h"

#include <optional>
#include <string>
#include <vector>

#include "app/book_chain.h"
#include "app/book_file.h"
#include "app/book_list.h"
#include "app/book_settings.h"
#include "app/book_steps.h"
#include "app/console.h"
#include "app/progress.h"
#include "app/work_dirs.h"
#include "book/epub/epub_book.h"
#include "book/html/book.h"
#include "book/order/reading_order.h"
#include "book/page_location.h"
#include "book/pdf/pdf_book.h"
#include "core/command.h"
#include "core/constants.h"
#include "core/interruption.h"
#include "core/url.h"

namespace pagequilt {
namespace {

int missingPdfEngine(const PdfEngine& engine, Console& console) {
  console.warn("ERROR: " + engine.missing + ". Exit.");
  return 1;
}

// A start page that cannot be had leaves nothing behind: no book, and
// neither out/ nor tmp/, which the run made.
int nothingToWrite(const std::string& failure, BookFile& file, Console& console) {
  console.warn("ERROR: " + failure + "; no book was written.");
  // The partial file is closed and deleted before the directory that holds it is removed.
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
  // The chain outlives the following of pages: its counting fetcher also serves the resources, and
  // its order is needed for the coverage report.
  ChainRun chain(book, start, whole, fetcher, console);
  const ChainOutcome outcome = chain.follow("the book goes on without it");
  if (outcome.startFailure) return nothingToWrite(*outcome.startFailure, file, console);
  gatherResources(book, chain.fetcher(), console);
  // writeInto has already said what went wrong, so only the status is left to return; tmp/ is not
  // removed on this path.
  if (!writeInto(book, file, console)) return 1;
  for (const std::string& leftOut : book.leftOutText()) console.warn(">> " + leftOut);
  console.finish();
  // The file has its final name by now, so the earlier message that no book was written would be
  // untrue.
  interruption::setMessage("Interrupted.");
  removeBookTempDir();
  const bool covered = reportCoverage(book, chain.order(), console);
  console.say(">> Written to \"" + documentPath + "\"");
  // A written book can still end in status 1: with 40 pages merged and one left out, the file
  // stays but the caller learns it is incomplete.
  return covered && outcome.pagesLeftOut == 0 ? 0 : 1;
}

// The whole run, with the page retrieval and the console given; the working
// directories made already when dirsMade.
int runBookWith(const RunSettings& settings, const std::string& startReference,
                book::PageFetcher& fetcher, Console& console, bool dirsMade = false) {
  const book::PageAddress start = startPageOf(startReference);
  // Listing branches off before the browser check and the output file, since it needs neither and
  // makes its own temporary directory.
  if (settings.list) return listReadingOrder(start, settings.whole, fetcher, console);
  const PdfEngine engine = settings.pdf ? findPdfEngine() : PdfEngine{};
  if (settings.pdf && !engine.program) return missingPdfEngine(engine, console);
  if (!dirsMade) {
    // Skipped when the caller made the directories, which also keeps the caller's message about
    // the pages that can be taken up again.
    interruption::setMessage(console.interruptionMessage("Interrupted; the book was not written."));
    if (!makeWorkDirs()) return 1;
  }
  console.say(">> starting with \"" + startReference + "\"");
  console.say(">> getting html files...");
  const std::string documentPath = joinPath(kOutputDir, settings.outputFileName, kPathSeparator);
  BookFile file(documentPath);
  if (!file.isOpen()) {
    console.warn("ERROR: Could not open file \"" + documentPath + "\" for writing. Exit.");
    return 1;
  }
  // Each kind of book is a type of its own, so each branch instantiates makeBook separately. The
  // order decides when several are set: PDF comes before e-book, and HTML is what remains.
  if (settings.pdf) {
    book::PdfBook book(pdfSettingsOf(settings, start, *engine.program));
    return makeBook(book, fetcher, start, settings.whole, file, documentPath, console);
  }
  if (settings.epub) {
    book::EpubBook book(epubSettingsOf(settings, start));
    return makeBook(book, fetcher, start, settings.whole, file, documentPath, console);
  }
  book::Book book(htmlBookSettingsOf(settings, start));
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
  // Without a timeout from the user, the deadline that HttpLimits starts with stays in force.
  if (settings.downloadTimeout) limits.deadline = *settings.downloadTimeout;
  limits.wait = settings.wait;
  // The client gets a pointer into the console, which is declared earlier and so destroyed later.
  HttpClient client(limits, settings.verbose ? &console.log() : nullptr);
  // Only a remote manual is worth taking up again: a local one reads as fast anew.
  if (settings.list || !startPageOf(startReference).isRemote()) {
    // No cache is passed here, and runBookWith makes the directories itself.
    book::CurlPageFetcher fetcher(kTempDir, client, !settings.ignoreRobots);
    return runBookWith(settings, startReference, fetcher, console);
  }
  // A missing browser is said before anything is made.
  if (settings.pdf) {
    // runBookWith checks again, but on this route only after the resumable directories exist,
    // hence the early look.
    if (const PdfEngine engine = findPdfEngine(); !engine.program) {
      return missingPdfEngine(engine, console);
    }
  }
  // Set before the directories are made, so that an interrupt from then on names where the pages
  // are kept.
  interruption::setMessage(console.interruptionMessage(
      std::string("Interrupted; the book was not written. The pages downloaded are kept in ") +
      kTempDir + "/: the same command in this directory takes the run up again."));
  const WorkDirs dirs = makeResumableWorkDirs(resumeKeyOf(settings, startReference));
  if (dirs == WorkDirs::kNotMade) return 1;
  // The cache is declared before the fetcher that receives its address, so it is still there when
  // the fetcher is destroyed.
  book::PageCache cache(kResumeDir);
  if (dirs == WorkDirs::kTakenUp) {
    console.say(">> taking up the interrupted run: " + std::to_string(cache.size()) +
                (cache.size() == 1 ? " page" : " pages") + " kept in " + kTempDir +
                "/, each asked for again only if it changed");
  }
  book::CurlPageFetcher fetcher(kTempDir, client, !settings.ignoreRobots, &cache);
  // The final argument says the directories exist; without it runBookWith would make them anew and
  // replace the interruption message.
  return runBookWith(settings, startReference, fetcher, console, true);
}

}  // namespace pagequilt
