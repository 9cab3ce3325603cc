/*
 * Reads pages and resources from local files or the network and gives back their bytes or a
 * failure with its message. With curl, a page may be started early: expect notes running downloads
 * in ahead_, and fetch takes the one for its address, starting it first if needed. Given a cache,
 * a request carries the kept copy's validators, and the answer decides which file is read.
 * Redirects, the last content type and whether a public server answered stay in members for later
 * questions. Resources download together but are handed over in the order asked; the tallying
 * fetcher wraps another and reports running sums.
 */
#include "book/order/page_fetch.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "core/constants.h"
#include "core/file_io.h"
#include "core/uri.h"
#include "core/url.h"
#include "fetch/public_address.h"
#include "html/document.h"

namespace pagequilt::book {
namespace {

std::string reasonFor(int error) {
  return error == EISDIR || error == EINVAL ? "not a regular file" : std::strerror(error);
}

FetchResult readLocal(const std::string& path) {
  FileBytes read = readRegularFile(path);
  if (read.bytes) return std::move(*read.bytes);
  return FetchFailure{"Could not open file \"" + path + "\" (" + reasonFor(read.error) + ")"};
}

// The message names the address asked for, since the path of the temporary file would mean nothing
// to the reader.
FetchResult readDownload(const std::string& uri, const std::string& file) {
  FileBytes read = readRegularFile(file);
  if (read.bytes) return std::move(*read.bytes);
  return FetchFailure{"Could not read the download of \"" + uri + "\" (" + reasonFor(read.error) +
                      ")"};
}

std::string pageFile(const std::string& tmpDir, unsigned number) {
  return joinPath(tmpDir, "page-" + std::to_string(number) + ".html", kPathSeparator);
}

}  // namespace

// No value means that the size is not known yet, while 0 also stands for a local file that stat
// cannot find: waiting would not help there, and fetching it gives the reason.
std::optional<std::size_t> PageFetcher::arrivedSize(const PageAddress& page) const {
  if (!page.isLocal()) return std::nullopt;
  struct stat status {};
  return ::stat(page.localPath()->c_str(), &status) == 0 ? static_cast<std::size_t>(status.st_size)
                                                         : 0;
}

// One at a time: take has returned for one entry before the next is fetched, and the indexes come
// in the order of uris.
void PageFetcher::fetchAll(const std::vector<std::string>& uris, const FetchSink& take, bool) {
  for (std::size_t i = 0; i < uris.size(); ++i) take(i, fetch(PageAddress(uris[i])));
}

// A failure adds no bytes but is still reported through counted_. Pages fetched this way do not
// raise tally_.resources; only fetchAll does that.
FetchResult TallyingFetcher::fetch(const PageAddress& page) {
  FetchResult fetched = fetcher_.fetch(page);
  if (const auto* bytes = std::get_if<std::string>(&fetched)) {
    tally_.bytes += static_cast<std::int64_t>(bytes->size());
  }
  counted_(tally_);
  return fetched;
}

void TallyingFetcher::fetchAll(const std::vector<std::string>& uris, const FetchSink& take,
                               bool publicOnly) {
  fetcher_.fetchAll(
      uris,
      [&](std::size_t index, FetchResult fetched) {
        // The size must be read before take is called, because the result is moved into it.
        if (const auto* bytes = std::get_if<std::string>(&fetched)) {
          ++tally_.resources;
          tally_.bytes += static_cast<std::int64_t>(bytes->size());
        }
        take(index, std::move(fetched));
        counted_(tally_);
      },
      publicOnly);
}

FetchResult WgetPageFetcher::fetch(const PageAddress& page) {
  if (page.isLocal()) return readLocal(*page.localPath());
  const std::string& uri = page.uri();
  // The number goes up even when the download fails, so no two downloads of this fetcher share a
  // file name.
  const std::string file = pageFile(tmpDir_, ++downloads_);
  const int status = wget_.downloadAs(file, uri);
  if (status != 0) {
    return FetchFailure{"Could not download \"" + uri + "\" (" + wget_.failureReason(status) + ")"};
  }
  return readDownload(uri, file);
}

FetchResult CurlPageFetcher::fetch(const PageAddress& page) {
  if (page.isLocal()) return readLocal(*page.localPath());
  const std::string& uri = page.uri();
  // take needs an entry in ahead_, so a page that expect did not start is started here. As take
  // removes the entry, fetching the same address again starts a new download.
  if (!ahead_.contains(uri)) beginPage(uri);
  return take(uri);
}

void CurlPageFetcher::expect(const std::vector<PageAddress>& pages) {
  for (const PageAddress& page : pages) {
    // Pages that have arrived but were not taken still count towards the limit. Those left out are
    // not lost: fetch starts them when they are asked for.
    if (ahead_.size() >= kMaxPagesAhead) break;
    if (page.isRemote() && !ahead_.contains(page.uri())) beginPage(page.uri());
  }
}

void CurlPageFetcher::beginPage(const std::string& uri) {
  DownloadRequest request;
  request.url = uri;
  // With a cache the body goes into a new file, not over the kept one, so the kept copy stays
  // usable if this download fails or the server answers that nothing changed.
  request.file = cache_ != nullptr ? cache_->newFile() : pageFile(tmpDir_, ++pages_);
  request.obeyRobots = obeyRobots_;
  if (const PageCache::Page* kept = cache_ != nullptr ? cache_->find(uri) : nullptr) {
    request.ifNoneMatch = kept->etag;
    request.ifModifiedSince = kept->lastModified;
  }
  request.maxBytes = static_cast<std::int64_t>(html::kMaxPageBytes);
  // The name is copied first because the request is moved into begin, and take needs it later to
  // find the body.
  std::string file = request.file;
  const HttpClient::Ticket ticket = client_.begin(std::move(request));
  ahead_.emplace(uri, Ahead{std::move(file), ticket});
}

// The address must be in ahead_, as the iterator is used unchecked. A failed download returns
// before any redirect, content type or cache record is stored for it.
FetchResult CurlPageFetcher::take(const std::string& uri) {
  const auto found = ahead_.find(uri);
  const Ahead ahead = std::move(found->second);
  ahead_.erase(found);
  DownloadResult result = client_.finish(ahead.ticket);
  if (!result.ok()) return FetchFailure{result.failure};
  std::string file = ahead.file;
  if (result.notModified) {
    // Only a request that named the kept copy's validators is answered 304.
    const PageCache::Page& kept = *cache_->find(uri);
    // The new file holds no page after such an answer, so the kept file takes its place, and the
    // kept redirect, content type and address stand in for those of the answer.
    removeFile(ahead.file);
    file = kept.file;
    result.redirectedTo = kept.redirectedTo;
    result.contentType = kept.contentType;
    result.serverAddress = kept.serverAddress;
  }
  if (!result.redirectedTo.empty()) redirected_[uri] = result.redirectedTo;
  // Once a public server has answered, this stays true for the fetcher's whole life, whatever
  // addresses follow.
  publicPages_ |= isPublicAddress(result.serverAddress);
  lastContentType_ = {uri, result.contentType};
  FetchResult fetched = readDownload(uri, file);
  // By now the bytes are in memory, so removing the file loses nothing. An unchanged page already
  // has its record and is not kept again; if the index cannot be written, the file goes but the
  // page is still returned.
  if (cache_ == nullptr) {
    removeFile(file);
  } else if (!result.notModified && std::holds_alternative<std::string>(fetched)) {
    if (!cache_->keep(uri, {file, result.etag, result.lastModified, result.contentType,
                            result.redirectedTo, result.serverAddress})) {
      removeFile(file);
    }
  }
  return fetched;
}

std::optional<std::size_t> CurlPageFetcher::arrivedSize(const PageAddress& page) const {
  if (page.isLocal()) return PageFetcher::arrivedSize(page);
  const auto found = ahead_.find(page.uri());
  if (found == ahead_.end()) return std::nullopt;
  const DownloadResult* result = client_.peek(found->second.ticket);
  if (result == nullptr) return std::nullopt;
  // A failed download counts as arrived with size 0, so that nobody waits for it; fetch then hands
  // out the failure.
  if (!result->ok()) return 0;
  const std::string& file =
      result->notModified ? cache_->find(page.uri())->file : found->second.file;
  struct stat status {};
  return ::stat(file.c_str(), &status) == 0 ? static_cast<std::size_t>(status.st_size) : 0;
}

// Only the latest downloaded page is remembered, so this must be asked before the next page is
// taken; for another address the answer is empty.
std::string CurlPageFetcher::contentTypeOf(const std::string& uri) const {
  return lastContentType_.first == uri ? lastContentType_.second : std::string();
}

std::string CurlPageFetcher::locationOf(const std::string& uri) const {
  const auto redirect = redirected_.find(uri);
  return redirect == redirected_.end() ? uri : redirect->second;
}

// Each resource is handed over as soon as it and every one before it have
// ended, while the rest download; it is read back and its file removed
// before the next one is handed over, so that only one of them is held in
// memory at a time.
void CurlPageFetcher::fetchAll(const std::vector<std::string>& uris, const FetchSink& take,
                               bool publicOnly) {
  std::vector<DownloadRequest> requests;
  // Maps a place in uris to its place in requests, which leaves out local files. For a remote, a
  // local and a remote address it holds 0, 0, 1; the local one's 0 is never used.
  std::vector<std::size_t> requestOf(uris.size(), 0);
  for (std::size_t i = 0; i < uris.size(); ++i) {
    if (isFileUri(uris[i])) continue;
    requestOf[i] = requests.size();
    DownloadRequest request;
    request.url = uris[i];
    request.file =
        joinPath(tmpDir_, "resource-download-" + std::to_string(++resources_), kPathSeparator);
    request.publicOnly = publicOnly;
    requests.push_back(std::move(request));
  }
  std::vector<std::optional<DownloadResult>> ended(requests.size());
  std::size_t next = 0;  // the first of uris not handed over yet
  // Stops at the first download still running and goes on from there at the next call. If the
  // third of those three ends first, nothing is handed over; once the first ends, all three follow
  // in order.
  const auto handOverReady = [&] {
    for (; next < uris.size(); ++next) {
      if (isFileUri(uris[next])) {
        take(next, readLocal(pathFromFileUri(uris[next])));
        continue;
      }
      const std::optional<DownloadResult>& result = ended[requestOf[next]];
      if (!result) return;
      handOver(next, uris[next], requests[requestOf[next]].file, *result, take);
    }
  };
  client_.downloadAll(requests, [&](std::size_t index, const DownloadResult& result) {
    ended[index] = result;
    handOverReady();
  });
  // When every address is local there are no downloads to call back, so this call does all the
  // handing over; otherwise it finds nothing left.
  handOverReady();
}

void CurlPageFetcher::handOver(std::size_t index, const std::string& uri, const std::string& file,
                               const DownloadResult& result, const FetchSink& take) {
  if (!result.ok()) {
    take(index, FetchFailure{result.failure, result.refused});
    return;
  }
  // Noted before take runs, so that take can already ask locationOf where the resource came from.
  if (!result.redirectedTo.empty()) redirected_[uri] = result.redirectedTo;
  FetchResult fetched = readDownload(uri, file);
  removeFile(file);
  take(index, std::move(fetched));
}

}  // namespace pagequilt::book
