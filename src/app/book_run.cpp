#include "app/book_run.h"

#include <fstream>
#include <iostream>
#include <optional>
#include <unordered_set>
#include <variant>

#include "app/merge_run.h"
#include "book/book_document.h"
#include "book/content.h"
#include "book/next_page.h"
#include "book/page_location.h"
#include "book/section_writer.h"
#include "core/command.h"
#include "core/constants.h"
#include "core/uri.h"
#include "core/url.h"
#include "html/document.h"

namespace pagequilt {
namespace {

bool isPageScheme(const std::string& uri) { return isHttpUri(uri) || isFileUri(uri); }

class BookRun {
 public:
  BookRun(book::PageFetcher& fetcher, std::ostream& document, const std::string& startUri)
      : fetcher_(fetcher), document_(document), anchors_(startUri) {}

  // Merges the chain; false when it ended at a page that could not be had.
  bool mergeChain(std::string uri) {
    merged_.insert(book::pageIdentity(uri));
    while (true) {
      std::cout << book::displayName(uri) << std::endl;
      book::FetchResult fetched = fetcher_.fetch(uri);
      if (auto* failure = std::get_if<book::FetchFailure>(&fetched)) {
        return failed(failure->message);
      }
      auto parsed = html::parse(std::move(std::get<std::string>(fetched)));
      if (auto* failure = std::get_if<html::ParseFailure>(&parsed)) {
        return failed("Could not read \"" + book::displayName(uri) +
                      "\" as HTML: " + failure->reason);
      }
      const html::Document& page = std::get<html::Document>(parsed);
      writePage(page, uri);
      ++pagesMerged_;
      std::optional<std::string> next = nextPage(page, uri);
      if (!next) return true;
      uri = std::move(*next);
    }
  }

  void finish() {
    if (!opened_) openDocument(book::BookHead{});
    document_ << book::documentClosing() << std::flush;
  }

  unsigned long long pagesMerged() const { return pagesMerged_; }

 private:
  bool failed(const std::string& message) {
    std::cerr << "ERROR: " << message << "; the book ends before this page.\n";
    return false;
  }

  void openDocument(const book::BookHead& head) {
    document_ << book::documentOpening(head) << std::flush;
    opened_ = true;
  }

  void writePage(const html::Document& page, const std::string& uri) {
    if (!opened_) openDocument(book::bookHead(page));
    const book::PageContent content = book::selectContent(page);
    document_ << book::sectionOpening(anchors_.anchorFor(uri), sourceOf(uri))
              << book::contentBytes(page, content) << book::sectionClosing() << std::flush;
  }

  static std::string sourceOf(const std::string& uri) {
    if (isFileUri(uri)) return book::pageIdentity(uri).substr(5);  // the canonical path
    return withoutFragment(uri);
  }

  std::optional<std::string> nextPage(const html::Document& page, const std::string& uri) {
    const std::string base = book::baseUri(page, uri);
    const std::string here = book::pageIdentity(uri);
    for (const std::string& candidate : book::nextPageCandidates(page)) {
      const std::string target =
          book::pageInDirectory(withoutFragment(resolveUri(base, candidate)));
      if (!isPageScheme(target) || book::pageIdentity(target) == here) continue;
      if (uriOrigin(target) != uriOrigin(uri)) {
        std::cout << ">> The next page \"" << target
                  << "\" is on another host; the chain ends here.\n";
        return std::nullopt;
      }
      if (!merged_.insert(book::pageIdentity(target)).second) {
        std::cout << ">> The next link \"" << candidate
                  << "\" leads back to a page merged before; the chain ends here.\n";
        return std::nullopt;
      }
      return target;
    }
    return std::nullopt;
  }

  book::PageFetcher& fetcher_;
  std::ostream& document_;
  book::AnchorNamer anchors_;
  std::unordered_set<std::string> merged_;
  unsigned long long pagesMerged_ = 0;
  bool opened_ = false;
};

}  // namespace

int runBook(const RunSettings& settings, const std::string& startReference,
            book::PageFetcher& fetcher) {
  if (!makeWorkDirs()) return 1;
  std::cout << ">> starting with \"" << startReference << "\"\n"
            << ">> getting html files...\n";
  const std::string documentPath = joinPath(kOutputDir, settings.outputFileName, kPathSeparator);
  std::ofstream document(documentPath, std::ios::binary);
  if (!document) {
    std::cerr << "ERROR: Could not open file \"" << documentPath << "\" for writing. Exit.\n";
    return 1;
  }
  const std::string start = book::pageInDirectory(book::startUri(startReference));
  BookRun run(fetcher, document, start);
  const bool complete = run.mergeChain(start);
  run.finish();
  if (!document) {
    std::cerr << "ERROR: Could not write to file \"" << documentPath << "\". Exit.\n";
    return 1;
  }
  ShellCommandRunner shell;
  removeTempDir(shell);
  std::cout << "\n>> Merged " << run.pagesMerged() << " files.\n"
            << ">> Written to \"" << documentPath << "\"\n";
  return complete ? 0 : 1;
}

int runBook(const RunSettings& settings, const std::string& startReference) {
  ShellCommandRunner shell;
  const Wget wget(shell, settings.wgetArguments);
  book::WgetPageFetcher fetcher(kTempDir, wget);
  return runBook(settings, startReference, fetcher);
}

}  // namespace pagequilt
