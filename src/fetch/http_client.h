// HTTP(S) downloads with libcurl, each into a file the caller names, several
// at a time; a download begun is under way while the caller does other work,
// and the client takes in what arrived at its next call. One client keeps its
// connections open between downloads (keep-alive, TLS sessions, HTTP/2 where
// the server offers it), follows redirects between http and https only, gives
// up on a server that does not connect, stops sending or takes too long over
// the whole download, retries transient failures a few times, cuts off a
// response larger than its cap, reads only a little of an error answer's body
// and of any header, and can refuse to connect to addresses that are not
// public. Every server may be hostile. A failure is a value with a whole
// sentence naming the URL and the reason; nothing leaves this module as an
// exception.
//
// Towards each host (scheme, name and port) it is polite: it reads the
// host's robots.txt once before the first download that asks to obey it and
// keeps to it (Disallow, Crawl-delay), pauses between requests when asked,
// waits out a 429 or 503 answer's Retry-After (up to kMaxRetryAfter) and
// tries again, and opens connections one at a time as host_pace decides.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace pagequilt {

inline constexpr std::chrono::seconds kConnectTimeout{30};
// A transfer that receives less than a byte a second for this long has stalled.
inline constexpr std::chrono::seconds kStallTimeout{60};
inline constexpr long kMaxRedirects = 10;
// Tries after the first one for connection failures, resets and 500/502/503/504.
inline constexpr int kRetries = 2;
// Tries after the first one for 429 Too Many Requests and for 503 with a
// Retry-After, each after the wait the server asks for.
inline constexpr int kPoliteRetries = 5;
// Waited before the first retry, doubled before each further one.
inline constexpr std::chrono::milliseconds kRetryPause{1000};
inline constexpr std::int64_t kMaxDownloadBytes = std::int64_t{1} << 30;
// The longest one download may take, redirects and retries included.
inline constexpr std::chrono::minutes kDownloadDeadline{10};
// The body of an error answer or of a redirect is read, and dropped, up to
// this size so that its connection can serve the next download; a longer one
// ends the download.
inline constexpr std::int64_t kMaxErrorBodyBytes = std::int64_t{256} << 10;
// The most that the header lines of one download may add up to, redirects included.
inline constexpr std::int64_t kMaxHeaderBytes = std::int64_t{256} << 10;
inline constexpr int kParallelDownloads = 8;

struct HttpLimits {
  std::chrono::milliseconds connectTimeout = kConnectTimeout;
  std::chrono::seconds stallTimeout = kStallTimeout;
  long maxRedirects = kMaxRedirects;
  int retries = kRetries;
  std::chrono::milliseconds retryPause = kRetryPause;
  std::int64_t maxBytes = kMaxDownloadBytes;
  int parallel = kParallelDownloads;
  std::chrono::milliseconds deadline = kDownloadDeadline;
  // The pause between the end of one request to a host and the start of the
  // next (wget's --wait); with one, a host gets one download at a time.
  std::chrono::milliseconds wait{0};
};

struct DownloadRequest {
  std::string url;
  // Where the body is saved; when empty, it is kept in the result, up to maxBytes.
  std::string file;
  // Refuses to connect to an address that is not public (see public_address.h):
  // the address actually connected to is checked, wherever a host name or a
  // redirect leads, also on a connection that an earlier download left open.
  bool publicOnly = false;
  // The host's robots.txt is read first, and a path it disallows is not downloaded.
  bool obeyRobots = false;
  // Sent as If-None-Match and If-Modified-Since when not empty: a 304 answer
  // then leaves file empty and the result notModified.
  std::string ifNoneMatch = {};
  std::string ifModifiedSince = {};
  // The largest body taken, when below the client's limit.
  std::int64_t maxBytes = 0;
};

struct DownloadResult {
  // Empty when the body was saved; else "Could not download "URL" (reason)".
  std::string failure;
  // Where the body came from when redirects led elsewhere; else empty.
  std::string redirectedTo;
  // The Content-Type header of the answer whose body was saved, the last one
  // after redirects ("text/html; charset=ISO-8859-1"); empty when it had none.
  std::string contentType;
  // The address of the server that sent that answer ("93.184.216.34", "::1"),
  // for isPublicAddress: whether what the page refers to may be private too.
  std::string serverAddress;
  // The failure is a public-only download's refusal of a private address.
  bool refused = false;
  // The failure is the host's robots.txt's refusal.
  bool disallowed = false;
  // A conditional request was answered 304: the copy the caller has is current.
  bool notModified = false;
  // The answer's ETag and Last-Modified, for a later conditional request.
  std::string etag;
  std::string lastModified;
  // The body, when the request named no file to save it in.
  std::string body;
  bool ok() const { return failure.empty(); }
};

class HttpClient {
 public:
  // progress, when given, gets a line for every finished download and retry,
  // written on the caller's thread while it calls the client.
  explicit HttpClient(HttpLimits limits = {}, std::ostream* progress = nullptr);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Saves the body of the http(s) URL as file. A download that fails leaves no file.
  DownloadResult download(const std::string& url, const std::string& file);
  DownloadResult download(const DownloadRequest& request);

  // Told of a download once it has ended, saved or failed for good, with its
  // index among the requests and its result.
  using Ended = std::function<void(std::size_t index, const DownloadResult& result)>;

  // The same for every request, up to limits.parallel at a time; the results
  // in the order of the requests. ended, when given, is told of each download
  // as it ends, in the order they end.
  std::vector<DownloadResult> downloadAll(const std::vector<DownloadRequest>& requests,
                                          const Ended& ended = {});

  // Downloads under way while the caller works, on the client's own thread.
  // begin() queues one; it starts, after those queued before it, as soon as
  // fewer than limits.parallel run (and its host lets it).
  using Ticket = std::uint64_t;
  Ticket begin(DownloadRequest request);
  // Returns once the client's thread has taken one look at every download
  // since the call: what had arrived is taken in, and the queued downloads
  // that may start have started.
  void advance();
  // Waits for the download (started before every other one still queued)
  // and hands over its result; once for each ticket. A download still
  // running when the client goes ends there and leaves no file.
  DownloadResult finish(Ticket ticket);
  // The result finish(ticket) would hand over now without waiting: nullptr
  // while the download is still queued or running.
  const DownloadResult* peek(Ticket ticket);

 private:
  class Session;
  Session& session();
  HttpLimits limits_;
  std::ostream* progress_;
  // Made at the first download, so that a run of local pages never sets up libcurl.
  std::unique_ptr<Session> session_;
};

// "1 GiB", "64 KiB", "1000 bytes": a size as the messages write it.
std::string sizeText(std::int64_t bytes);

// "HTTP 404 Not Found": the status and the server's reason phrase, which is
// kept to printable ASCII and a sane length; without a phrase "HTTP 404".
std::string httpStatusText(long status, const std::string& reason);

// curl's text for an error, with the detail its error buffer adds:
// "Failure when receiving data from the peer: Connection reset by peer".
std::string curlErrorText(const std::string& generic, const std::string& detail);

}  // namespace pagequilt
