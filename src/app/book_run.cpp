#include "app/book_run.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "app/merge_run.h"
#include "book/book_document.h"
#include "book/book_links.h"
#include "book/content.h"
#include "book/next_page.h"
#include "book/page_location.h"
#include "book/page_rewriter.h"
#include "book/resources.h"
#include "book/section_writer.h"
#include "core/command.h"
#include "core/constants.h"
#include "core/uri.h"
#include "core/url.h"
#include "html/document.h"

namespace pagequilt {
namespace {

// What waits in the temporary directory until the chain has ended and the
// links can be settled: the sections, the table of contents, the links.
struct WorkFiles {
  static std::string path(const char* name) {
    return std::string(kTempDir) + kPathSeparator + name;
  }
  std::fstream sections{path("book-sections.html"), kReadWrite};
  std::fstream contents{path("book-contents.html"), kReadWrite};
  std::string linksPath = path("book-links");

  static constexpr std::ios::openmode kReadWrite =
      std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc;
};

class BookRun {
 public:
  BookRun(book::PageFetcher& fetcher, const std::string& startUri,
          const std::string& documentDirectory, WorkFiles& files, book::ResourceMode resourceMode)
      : fetcher_(fetcher),
        anchors_(startUri),
        links_(documentDirectory, files.linksPath),
        resources_(resourceMode, std::string(kOutputDir) + kPathSeparator + kPicturesDir, kTempDir),
        sections_(files.sections),
        contents_(files.contents) {
    links_.settleOthersWith(
        [this](char kind, std::size_t index) { return resources_.settled(kind, index); });
  }

  // Fetches the pictures and stylesheets the book shows, when it keeps its own copies.
  void gatherResources() { resources_.gather(fetcher_); }

  // Merges the chain; false when it ended at a page that could not be had.
  bool mergeChain(std::string uri) {
    merged_.insert(identityOf(uri));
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
      // A redirected page is read where it was found, as a browser reads it;
      // it keeps the section of the URI that led to it.
      const std::string location = fetcher_.locationOf(uri);
      if (location != uri) merged_.insert(identityOf(location));
      writePage(page, uri, book::baseUri(page, location));
      ++pagesMerged_;
      std::optional<std::string> next = nextPage(page, location);
      if (!next) return true;
      uri = std::move(*next);
    }
  }

  // Writes the whole book: its head, the table of contents read back from
  // `contents`, and the sections read back from `sections` with their links
  // settled.
  bool writeBook(std::istream& contents, std::istream& sections, std::ostream& document) {
    std::string styles;
    links_.settle(styles_, styles);
    document << book::documentOpening(head_, styles) << book::TableOfContents::opening();
    if (pagesMerged_ > 0) document << contents.rdbuf();
    document << toc_.closing();
    std::string pending;
    std::string settled;
    char buffer[1 << 16];
    while (sections.read(buffer, sizeof buffer) || sections.gcount() > 0) {
      pending.append(buffer, static_cast<std::size_t>(sections.gcount()));
      settled.clear();
      pending.erase(0, links_.settle(pending, settled));
      document << settled;
    }
    settled.clear();
    links_.settle(pending, settled);
    document << settled << book::documentClosing() << std::flush;
    return document && !links_.failed();
  }

  unsigned long long pagesMerged() const { return pagesMerged_; }

 private:
  // A page's identity asks the file system about every part of a local
  // path, so the book's links keep the answers for every URI.
  std::string identityOf(const std::string& uri) { return links_.identityOf(uri); }

  bool failed(const std::string& message) {
    std::cerr << "ERROR: " << message << "; the book ends before this page.\n";
    return false;
  }

  void writePage(const html::Document& page, const std::string& uri, const std::string& base) {
    if (pagesMerged_ == 0) {
      head_ = book::bookHead(page);
      styles_ = book::stylesheetsOf(page, links_, resources_, base);
    }
    const std::size_t depth = depthOf(page, base, identityOf(uri));
    const std::string anchor = links_.beginPage(identityOf(uri), anchors_.anchorFor(uri));
    std::string title = book::pageTitle(page);
    contents_ << toc_.entry({anchor, title.empty() ? book::escapeHtml(anchor) : std::move(title)},
                            depth);
    depths_.push_back(static_cast<std::uint32_t>(toc_.depth()));
    const book::PageContent content = book::selectContent(page);
    book::PageRewriter rewriter(links_, resources_, base);
    const book::ContentFrame frame = book::contentFrame(content);
    sections_ << book::sectionOpening(anchor, sourceOf(uri)) << frame.opening
              << book::contentBytes(page, content, &rewriter) << frame.closing
              << book::sectionClosing();
  }

  // How deep the page sits in the table of contents: one below the page it
  // names as the one above it (DocBook's, texinfo's, gtk-doc's "Up"), when
  // that page is in the book already; the first page's children stand
  // beside it, since it is most often the book's own table of contents.
  std::size_t depthOf(const html::Document& page, const std::string& base,
                      const std::string& here) {
    for (const std::string& reference : book::parentPageCandidates(page)) {
      const std::string target = pageAt(reference, base);
      if (!isPageUri(target)) continue;
      const std::string identity = identityOf(target);
      const std::optional<std::size_t> parent = links_.pageNumberOf(identity);
      if (parent && identity != here) return *parent == 0 ? 0 : depths_[*parent] + 1;
    }
    return 0;
  }

  std::string sourceOf(const std::string& uri) {
    if (isFileUri(uri)) return identityOf(uri).substr(5);  // the canonical path
    return withoutFragment(uri);
  }

  // The page a reference leads to, without its fragment.
  static std::string pageAt(const std::string& reference, const std::string& base) {
    return book::pageInDirectory(withoutFragment(resolveUri(base, reference)));
  }

  struct Target {
    std::string reference;  // as the page wrote it
    std::string uri;        // resolved, without fragment
  };

  // The first reference that leads to another page than `here`.
  std::optional<Target> firstOtherPage(const std::vector<std::string>& references,
                                       const std::string& base, const std::string& here) {
    for (const std::string& reference : references) {
      std::string target = pageAt(reference, base);
      if (isPageUri(target) && identityOf(target) != here) {
        return Target{reference, std::move(target)};
      }
    }
    return std::nullopt;
  }

  // Texinfo's next page is the next node at the same level; a node's
  // subsections come first in reading order, and after the last of them the
  // reading goes on with the next page of the node above. So a page that
  // lists subsections is followed into the first one, and its own next page
  // waits until a page names no next page.
  std::optional<std::string> nextPage(const html::Document& page, const std::string& uri) {
    const std::string base = book::baseUri(page, uri);
    const std::string here = identityOf(uri);
    const std::optional<Target> next = firstOtherPage(book::nextPageCandidates(page), base, here);
    const std::optional<Target> child = firstOtherPage(book::firstMenuEntry(page), base, here);
    if (child && uriOrigin(child->uri) == uriOrigin(uri) &&
        !merged_.contains(identityOf(child->uri))) {
      if (next && uriOrigin(next->uri) == uriOrigin(uri) &&
          identityOf(next->uri) != identityOf(child->uri)) {
        waiting_.push_back(*next);
      }
      merged_.insert(identityOf(child->uri));
      return child->uri;
    }
    if (next) return follow(*next, uri);
    while (!waiting_.empty()) {
      Target resumed = std::move(waiting_.back());
      waiting_.pop_back();
      if (merged_.insert(identityOf(resumed.uri)).second) return resumed.uri;
    }
    return std::nullopt;
  }

  std::optional<std::string> follow(const Target& next, const std::string& uri) {
    if (uriOrigin(next.uri) != uriOrigin(uri)) {
      std::cout << ">> The next page \"" << next.uri
                << "\" is on another host; the chain ends here.\n";
      return std::nullopt;
    }
    if (!merged_.insert(identityOf(next.uri)).second) {
      std::cout << ">> The next link \"" << next.reference
                << "\" leads back to a page merged before; the chain ends here.\n";
      return std::nullopt;
    }
    return next.uri;
  }

  book::PageFetcher& fetcher_;
  book::AnchorNamer anchors_;
  book::BookLinks links_;
  book::BookResources resources_;
  std::ostream& sections_;
  std::ostream& contents_;
  book::TableOfContents toc_;
  std::vector<std::uint32_t> depths_;  // of each page in the table of contents
  book::BookHead head_;
  std::string styles_;
  std::unordered_set<std::string> merged_;
  std::vector<Target> waiting_;  // next pages put off while subsections are read
  unsigned long long pagesMerged_ = 0;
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
  WorkFiles files;
  const std::string start = book::pageInDirectory(book::startUri(startReference));
  std::error_code error;
  const std::string documentDirectory = std::filesystem::absolute(kOutputDir, error).string();
  const book::ResourceMode resourceMode = settings.singleFile ? book::ResourceMode::kEmbed
                                          : settings.getPictures
                                              ? book::ResourceMode::kGather
                                              : book::ResourceMode::kPointAtOriginal;
  BookRun run(fetcher, start, documentDirectory, files, resourceMode);
  const bool complete = run.mergeChain(start);
  run.gatherResources();
  for (std::fstream* file : {&files.sections, &files.contents}) {
    file->flush();
    file->seekg(0);
  }
  if (!files.sections || !files.contents ||
      !run.writeBook(files.contents, files.sections, document)) {
    std::cerr << "ERROR: Could not write to file \"" << documentPath << "\". Exit.\n";
    return 1;
  }
  files.sections.close();
  files.contents.close();
  ShellCommandRunner shell;
  removeTempDir(shell);
  std::cout << "\n>> Merged " << run.pagesMerged() << " files.\n"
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
