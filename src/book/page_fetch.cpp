/*
 * Turns the URI of a page or resource into its bytes or a failure with a message for the user.
 * Local files are read straight from disk; downloads go to a numbered file in the temporary
 * directory and are read back from there. The curl fetcher has two separate paths: single pages
 * pass through a map of finished downloads that also holds pages got ahead of time, while fetchAll
 * streams a whole list to a sink in list order. Both paths note redirects in the same map, from
 * which locationOf answers. The tallying fetcher wraps another one and reports running totals.
 */
#include "book/page_fetch.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "core/constants.h"
#include "core/file_io.h"
#include "core/uri.h"
#include "core/url.h"
#include "fetch/public_address.h"

namespace pagequilt::book {
namespace {

std::string reasonFor(int error) {
  // For these two errors strerror would give texts such as "Invalid argument", which tell a user
  // little about a path that names a directory or a device.
  return error == EISDIR || error == EINVAL ? "not a regular file" : std::strerror(error);
}

FetchResult readLocal(const std::string& path) {
  FileBytes read = readRegularFile(path);
  // The explicit move is needed because the bytes sit inside an optional: a plain return would
  // copy the whole page into the variant.
  if (read.bytes) return std::move(*read.bytes);
  return FetchFailure{"Could not open file \"" + path + "\" (" + reasonFor(read.error) + ")"};
}

FetchResult readDownload(const std::string& uri, const std::string& file) {
  FileBytes read = readRegularFile(file);
  if (read.bytes) return std::move(*read.bytes);
  return FetchFailure{"Could not read the download of \"" + uri + "\" (" + reasonFor(read.error) +
                      ")"};
}

std::string pageFile(const std::string& tmpDir, unsigned number) {
  // Names differ only by the number, so callers must pass a fresh one for each download.
  return joinPath(tmpDir, "page-" + std::to_string(number) + ".html", kPathSeparator);
}

}  // namespace

void PageFetcher::fetchAll(const std::vector<std::string>& uris, const FetchSink& take, bool) {
  for (std::size_t i = 0; i < uris.size(); ++i) take(i, fetch(uris[i]));
}

FetchResult TallyingFetcher::fetch(const std::string& uri) {
  FetchResult fetched = fetcher_.fetch(uri);
  if (const auto* bytes = std::get_if<std::string>(&fetched)) {
    tally_.bytes += static_cast<std::int64_t>(bytes->size());
  }
  // Called after a failure too, then with unchanged totals. Unlike fetchAll, this path adds bytes
  // but leaves the resource count alone.
  counted_(tally_);
  return fetched;
}

void TallyingFetcher::fetchAll(const std::vector<std::string>& uris, const FetchSink& take,
                               bool publicOnly) {
  fetcher_.fetchAll(
      uris,
      [&](std::size_t index, FetchResult fetched) {
        // The size has to be taken before the result is moved into the sink, since a moved-from
        // string no longer tells it. Failures pass through uncounted, but counted_ still runs for
        // them.
        if (const auto* bytes = std::get_if<std::string>(&fetched)) {
          ++tally_.resources;
          tally_.bytes += static_cast<std::int64_t>(bytes->size());
        }
        take(index, std::move(fetched));
        counted_(tally_);
      },
      publicOnly);
}

FetchResult WgetPageFetcher::fetch(const std::string& uri) {
  if (isFileUri(uri)) return readLocal(pathFromFileUri(uri));
  // The counter rises before the download, so the first file is page-1.html and a failed attempt
  // uses up its number; a later page cannot pick up what that attempt left.
  const std::string file = pageFile(tmpDir_, ++downloads_);
  const int status = wget_.downloadAs(file, uri);
  if (status != 0) {
    return FetchFailure{"Could not download \"" + uri + "\" (" + wget_.failureReason(status) + ")"};
  }
  return readDownload(uri, file);
}

FetchResult CurlPageFetcher::fetch(const std::string& uri) {
  if (isFileUri(uri)) return readLocal(pathFromFileUri(uri));
  // After this line waiting_ holds an entry for uri, failed or not, which takeWaiting relies on.
  // Since taking removes the entry, fetching the same URI again downloads it again.
  if (!waiting_.contains(uri)) downloadWith(uri);
  return takeWaiting(uri);
}

// Downloads the page together with the expected pages not had yet, as many
// at a time as the client makes.
void CurlPageFetcher::downloadWith(const std::string& uri) {
  // The page asked for goes in first, so the limits below can hold back only the pages ahead of
  // it.
  std::vector<DownloadRequest> requests{{uri, pageFile(tmpDir_, ++pages_)}};
  for (const std::string& ahead : expected_) {
    // The second test may let the sum reach one above the limit, because the page asked for leaves
    // waiting_ at once. With a limit of 10, 7 waiting and 3 requests, one more is added; of those
    // 11, 10 remain after the take.
    if (requests.size() >= kPagesAhead + 1 ||
        waiting_.size() + requests.size() > kMaxPagesWaiting) {
      break;
    }
    if (ahead == uri || !isHttpUri(ahead) || waiting_.contains(ahead)) continue;
    requests.push_back({ahead, pageFile(tmpDir_, ++pages_)});
  }
  const std::vector<DownloadResult> results = client_.downloadAll(requests);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (!results[i].redirectedTo.empty()) redirected_[requests[i].url] = results[i].redirectedTo;
    // Once one page has come from a public address the flag stays set; failed downloads have no
    // say in it.
    if (results[i].ok()) publicPages_ |= isPublicAddress(results[i].serverAddress);
    // Failures are stored as well: a page that failed while being fetched ahead reports that
    // failure when its turn comes, without a second try.
    waiting_[requests[i].url] = {requests[i].file, results[i].failure, results[i].contentType};
  }
}

FetchResult CurlPageFetcher::takeWaiting(const std::string& uri) {
  const auto found = waiting_.find(uri);
  // Moved out before the erase, which destroys the entry. The iterator is used unchecked, so uri
  // must be in waiting_.
  const Waiting waiting = std::move(found->second);
  waiting_.erase(found);
  if (!waiting.failure.empty()) return FetchFailure{waiting.failure};
  lastContentType_ = {uri, waiting.contentType};
  FetchResult fetched = readDownload(uri, waiting.file);
  removeFile(waiting.file);
  return fetched;
}

// Only the page taken last is remembered; for any other URI the answer is empty.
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
  // Maps a position in uris to one in requests. For an http, a file and another http URI it holds
  // 0, 0, 1; the middle 0 is a filler that is not read, as handOverReady tests for file: URIs
  // first.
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
  // Picks up where the last call stopped and returns at the first download still running. If the
  // second of two downloads ends first, nothing is handed over; when the first ends, both go out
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
  // With nothing but file: URIs no download ends to set off the handing over, so this call does
  // all of it.
  handOverReady();
}

void CurlPageFetcher::handOver(std::size_t index, const std::string& uri, const std::string& file,
                               const DownloadResult& result, const FetchSink& take) {
  if (!result.ok()) {
    take(index, FetchFailure{result.failure, result.refused});
    return;
  }
  // Noted before the sink runs, so a sink that asks locationOf already gets the address the
  // redirects led to.
  if (!result.redirectedTo.empty()) redirected_[uri] = result.redirectedTo;
  FetchResult fetched = readDownload(uri, file);
  removeFile(file);
  take(index, std::move(fetched));
}

}  // namespace pagequilt::book
