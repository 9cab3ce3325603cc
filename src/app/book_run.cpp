#include "app/book_run.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <variant>

#include "app/work_dirs.h"
#include "book/book.h"
#include "book/epub_book.h"
#include "book/next_page.h"
#include "book/page_location.h"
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
bool mergeChain(AnyBook& book, book::PageFetcher& fetcher, const std::string& start) {
  book::ReadingOrder order(book.pages(), start);
  std::string uri = start;
  while (true) {
    std::cout << book::displayName(uri) << std::endl;
    book::FetchResult fetched = fetcher.fetch(uri);
    if (auto* failure = std::get_if<book::FetchFailure>(&fetched)) {
      return pageCannotBeHad(failure->message);
    }
    auto parsed = html::parse(std::move(std::get<std::string>(fetched)));
    if (auto* failure = std::get_if<html::ParseFailure>(&parsed)) {
      return pageCannotBeHad("Could not read \"" + book::displayName(uri) +
                             "\" as HTML: " + failure->reason);
    }
    const html::Document& page = std::get<html::Document>(parsed);
    // A redirected page is read where it was found, as a browser reads it;
    // it keeps the section of the URI that led to it.
    const std::string location = fetcher.locationOf(uri);
    if (std::optional<book::ChainEnd> end = order.arrived(uri, location)) {
      std::cout << ">> " << end->message << "\n";
      return true;
    }
    const std::string base = book::baseUri(page, location);
    book.addPage(page, uri, base);
    book::ReadingStep step = order.next(page, location, base);
    if (auto* end = std::get_if<book::ChainEnd>(&step)) {
      if (!end->message.empty()) std::cout << ">> " << end->message << "\n";
      return true;
    }
    uri = std::move(std::get<book::NextPage>(step).uri);
  }
}

// The book is written under a name of its own beside its final one and
// renamed once whole, so that no interrupted or killed run leaves a cut book
// under the final name: "out/.out.html.partial". A final name that is there
// and is no regular file (a device) is written directly.
std::string partialPathFor(const std::string& documentPath) {
  std::error_code error;
  const auto status = std::filesystem::status(documentPath, error);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    return documentPath;
  }
  const std::filesystem::path path(documentPath);
  return (path.parent_path() / ("." + path.filename().string() + ".partial")).string();
}

// Writes the book and gives it its final name; false after saying why not.
bool writeBook(book::Book& book, std::ofstream& document, const std::string& partialPath,
               const std::string& documentPath) {
  std::optional<std::string> failure = book.write(document, documentPath);
  document.close();
  if (!failure && (!document || (partialPath != documentPath &&
                                 interruption::renameAndKeep(partialPath, documentPath) != 0))) {
    failure = "Could not write to file \"" + documentPath + "\"";
  }
  if (failure) std::cerr << "ERROR: " << *failure << ". Exit.\n";
  return !failure;
}

template <typename AnyBook>
void gatherResources(AnyBook& book, book::PageFetcher& fetcher) {
  if (!book.anyResourcesToGather()) return;
  std::cout << ">> getting pictures...\n";
  for (const std::string& failure : book.gatherResources(fetcher)) {
    std::cerr << "ERROR: " << failure << "\n";
  }
}

// Writes the e-book into the partial file and gives it its final name;
// false after saying why not.
bool writeEpub(book::EpubBook& book, const std::string& partialPath,
               const std::string& documentPath) {
  book::EpubBook::Written written = book.write(partialPath);
  for (const std::string& leftOut : written.leftOut) std::cerr << ">> " << leftOut << "\n";
  if (!written.failure && partialPath != documentPath &&
      interruption::renameAndKeep(partialPath, documentPath) != 0) {
    written.failure = "Could not write to file \"" + documentPath + "\"";
  }
  if (written.failure) std::cerr << "ERROR: " << *written.failure << ". Exit.\n";
  return !written.failure;
}

// The e-book's run from the chain to the written file; whether the chain
// was complete, or nothing when the book could not be written.
std::optional<bool> runEpub(book::PageFetcher& fetcher, const std::string& start,
                            const std::string& partialPath, const std::string& documentPath,
                            std::size_t& pageCount) {
  std::error_code error;
  book::EpubBook book(
      {start, std::filesystem::absolute(kOutputDir, error).string(), kTempDir, std::time(nullptr)});
  const bool complete = mergeChain(book, fetcher, start);
  gatherResources(book, fetcher);
  pageCount = book.pageCount();
  if (!writeEpub(book, partialPath, documentPath)) return std::nullopt;
  return complete;
}

}  // namespace

int runBook(const RunSettings& settings, const std::string& startReference,
            book::PageFetcher& fetcher) {
  interruption::setMessage("Interrupted; the book was not written.");
  if (!makeWorkDirs()) return 1;
  std::cout << ">> starting with \"" << startReference << "\"\n"
            << ">> getting html files...\n";
  const std::string documentPath = joinPath(kOutputDir, settings.outputFileName, kPathSeparator);
  const std::string partialPath = partialPathFor(documentPath);
  if (partialPath != documentPath) interruption::removeOnInterrupt(partialPath);
  std::ofstream document(partialPath, std::ios::binary);
  if (!document) {
    std::cerr << "ERROR: Could not open file \"" << documentPath << "\" for writing. Exit.\n";
    return 1;
  }
  const std::string start = book::pageInDirectory(book::startUri(startReference));
  std::size_t pageCount = 0;
  bool complete = false;
  if (settings.epub) {
    document.close();
    const std::optional<bool> written =
        runEpub(fetcher, start, partialPath, documentPath, pageCount);
    if (!written) return 1;
    complete = *written;
  } else {
    book::Book book(bookSettingsOf(settings, start));
    complete = mergeChain(book, fetcher, start);
    gatherResources(book, fetcher);
    pageCount = book.pageCount();
    if (!writeBook(book, document, partialPath, documentPath)) return 1;
  }
  interruption::setMessage("Interrupted.");
  ShellCommandRunner shell;
  removeTempDir(shell);
  std::cout << "\n>> Merged " << pageCount << " files.\n"
            << ">> Written to \"" << documentPath << "\"\n";
  return complete ? 0 : 1;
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
