#include "app/book_run.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <variant>

#include "app/book_file.h"
#include "app/work_dirs.h"
#include "book/book.h"
#include "book/epub_book.h"
#include "book/next_page.h"
#include "book/page_location.h"
#include "book/page_reader.h"
#include "book/reading_order.h"
#include "core/command.h"
#include "core/constants.h"
#include "core/interruption.h"
#include "core/url.h"
#include "html/document.h"

namespace pagequilt {
namespace {

book::ResourceMode resourceModeOf(const RunSettings& settings) {
  if (settings.singleFile) return book::ResourceMode::kEmbed;
  return settings.getPictures ? book::ResourceMode::kGather : book::ResourceMode::kPointAtOriginal;
}

book::BookSettings bookSettingsOf(const RunSettings& settings, const std::string& startUri) {
  std::error_code error;
  return {startUri, std::filesystem::absolute(kOutputDir, error).string(),
          joinPath(kOutputDir, kPicturesDir, kPathSeparator), kTempDir, resourceModeOf(settings)};
}

bool pageCannotBeHad(const std::string& message) {
  std::cerr << "ERROR: " << message << "; the book ends before this page.\n";
  return false;
}

// Follows the chain from the start page into the book (an HTML book or an
// e-book); false when it ended at a page that could not be had.
template <typename AnyBook>
bool mergeChain(AnyBook& book, book::ReadingOrder& order, book::PageFetcher& fetcher,
                const std::string& start) {
  std::string uri = start;
  while (true) {
    std::cout << book::displayName(uri) << std::endl;
    fetcher.expect(order.upcoming(book::kPagesAhead));
    std::variant<html::Document, std::string> read = book::readPage(fetcher, uri);
    if (auto* failure = std::get_if<std::string>(&read)) return pageCannotBeHad(*failure);
    const html::Document& page = std::get<html::Document>(read);
    // A redirected page is read where it was found, as a browser reads it;
    // it keeps the section of the URI that led to it.
    const std::string location = fetcher.locationOf(uri);
    if (std::optional<book::ChainEnd> end = order.arrived(uri, location)) {
      std::cout << ">> " << end->message << "\n";
      return true;
    }
    const std::string base = book::baseUri(page, location);
    book::ReadingStep step = order.next(page, location, base);
    book.addPage(page, uri, base, order.contentsParentOf(uri));
    if (auto* end = std::get_if<book::ChainEnd>(&step)) {
      if (!end->message.empty()) std::cout << ">> " << end->message << "\n";
      return true;
    }
    uri = std::move(std::get<book::NextPage>(step).uri);
  }
}

// The summary's first line; with a contents page, how the book covers it,
// and false after naming the listed pages it lacks.
template <typename AnyBook>
bool reportCoverage(const AnyBook& book, const book::ReadingOrder& order) {
  const std::optional<book::Coverage> coverage = order.coverage();
  if (!coverage) {
    std::cout << "\n>> Merged " << book.pageCount() << " files.\n";
    return true;
  }
  std::cout << "\n>> " << coverage->summary(book.pageCount()) << "\n";
  const std::optional<std::string> shortfall = coverage->shortfall();
  if (shortfall) std::cerr << "ERROR: " << *shortfall << "\n";
  return !shortfall;
}

template <typename AnyBook>
void gatherResources(AnyBook& book, book::PageFetcher& fetcher) {
  if (book.anyResourcesToGather()) std::cout << ">> getting pictures...\n";
  for (const std::string& failure : book.gatherResources(fetcher)) {
    std::cerr << "ERROR: " << failure << "\n";
  }
}

// Writes the book into its file; false after saying why not.
bool writeInto(book::Book& book, BookFile& file, const std::string& documentPath) {
  std::optional<std::string> failure = book.write(file.stream(), documentPath);
  if (!failure && !file.finish()) failure = "Could not write to file \"" + documentPath + "\"";
  if (failure) std::cerr << "ERROR: " << *failure << ". Exit.\n";
  return !failure;
}

bool writeInto(book::EpubBook& book, BookFile& file, const std::string& documentPath) {
  book::EpubBook::Written written = book.write(file.partialPath());
  for (const std::string& leftOut : written.leftOut) std::cerr << ">> " << leftOut << "\n";
  if (!written.failure && !file.finish()) {
    written.failure = "Could not write to file \"" + documentPath + "\"";
  }
  if (written.failure) std::cerr << "ERROR: " << *written.failure << ". Exit.\n";
  return !written.failure;
}

// The run from the chain to the book's file and the summary; the exit status.
template <typename AnyBook>
int makeBook(AnyBook& book, book::PageFetcher& fetcher, const std::string& start, BookFile& file,
             const std::string& documentPath) {
  book::ReadingOrder order(book.pages(), start);
  bool complete = mergeChain(book, order, fetcher, start);
  gatherResources(book, fetcher);
  if (!writeInto(book, file, documentPath)) return 1;
  interruption::setMessage("Interrupted.");
  ShellCommandRunner shell;
  removeTempDir(shell);
  complete = reportCoverage(book, order) && complete;
  std::cout << ">> Written to \"" << documentPath << "\"\n";
  return complete ? 0 : 1;
}

}  // namespace

int runBook(const RunSettings& settings, const std::string& startReference,
            book::PageFetcher& fetcher) {
  interruption::setMessage("Interrupted; the book was not written.");
  if (!makeWorkDirs()) return 1;
  std::cout << ">> starting with \"" << startReference << "\"\n"
            << ">> getting html files...\n";
  const std::string documentPath = joinPath(kOutputDir, settings.outputFileName, kPathSeparator);
  BookFile file(documentPath);
  if (!file.isOpen()) {
    std::cerr << "ERROR: Could not open file \"" << documentPath << "\" for writing. Exit.\n";
    return 1;
  }
  const std::string start = book::pageInDirectory(book::startUri(startReference));
  if (settings.epub) {
    std::error_code error;
    book::EpubBook book({start, std::filesystem::absolute(kOutputDir, error).string(), kTempDir,
                         std::time(nullptr)});
    return makeBook(book, fetcher, start, file, documentPath);
  }
  book::Book book(bookSettingsOf(settings, start));
  return makeBook(book, fetcher, start, file, documentPath);
}

int runBook(const RunSettings& settings, const std::string& startReference) {
  if (settings.wgetArgumentsGiven) {
    ShellCommandRunner shell;
    const Wget wget(shell, settings.wgetArguments);
    book::WgetPageFetcher fetcher(kTempDir, wget);
    return runBook(settings, startReference, fetcher);
  }
  HttpLimits limits;
  if (settings.downloadTimeout) limits.deadline = *settings.downloadTimeout;
  HttpClient client(limits, settings.verbose ? &std::cerr : nullptr);
  book::CurlPageFetcher fetcher(kTempDir, client);
  return runBook(settings, startReference, fetcher);
}

}  // namespace pagequilt
