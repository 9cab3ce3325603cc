#include "fetch/http_client.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <iomanip>
#include <mutex>
#include <sstream>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/constants.h"
#include "core/file_io.h"
#include "core/interruption.h"
#include "core/uri.h"
#include "core/version.h"
#include "fetch/curl_library.h"
#include "fetch/host_pace.h"
#include "fetch/public_address.h"
#include "fetch/retry_after.h"
#include "fetch/robots.h"

namespace pagequilt {
namespace {

using Clock = std::chrono::steady_clock;

// The longest wait between two looks at the transfers, so that a retry
// falls due on time even while nothing else happens.
constexpr int kLongestPollMilliseconds = 1000;
constexpr std::size_t kLongestReason = 80;
// Idle connections kept open for each download that may run at a time
// (libcurl's own ratio): pages and resources may come from several hosts.
constexpr int kConnectionsKeptPerSlot = 4;
// CURLE_TOO_LARGE of libcurl 8.6 and later, which older headers lack: what a
// header line too long for libcurl ends with there; older versions say
// CURLE_OUT_OF_MEMORY.
constexpr int kCurlTooLarge = 100;
// A download still without an answer after this many answers for each other
// download to its host that ran as it started is taken to wait for a
// connection that the server does not serve.
constexpr int kOvertakenBy = 8;
// libcurl reads its own clock, in whole milliseconds, and may end a download
// at its deadline a little before ours has passed.
constexpr std::chrono::milliseconds kClockSlack{50};
// A page up to this long reaches its file in one write, when the file is
// closed, not while the answer comes in.
constexpr std::size_t kBodyBufferBytes = std::size_t{64} << 10;

// Every call into libcurl comes after a session has loaded it.
const CurlLibrary& curl() { return *loadCurl().library; }

std::string couldNotDownload(const std::string& url, const std::string& reason) {
  return "Could not download \"" + url + "\" (" + reason + ")";
}

std::string trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// The reason phrase of a status line "HTTP/1.1 404 Not Found\r\n".
std::string reasonPhrase(std::string_view statusLine) {
  const std::size_t code = statusLine.find(' ');
  if (code == std::string_view::npos) return "";
  const std::size_t reason = statusLine.find(' ', code + 1);
  return reason == std::string_view::npos ? "" : trimmed(statusLine.substr(reason + 1));
}

std::string seconds(double value) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(value < 10 ? 3 : 1) << value << " s";
  return text.str();
}

std::string wholeSeconds(std::chrono::milliseconds time) {
  const auto count = time.count();
  if (count % 1000 == 0) return std::to_string(count / 1000) + " s";
  return seconds(static_cast<double>(count) / 1000);
}

// The sockets libcurl has open for the client, each made by openSocket and
// closed by closeSocket, whichever handle's download uses it now.
struct OpenSockets {
  std::vector<curl_socket_t> sockets;
  bool received = false;  // an answer's bytes came in since acknowledgeAtOnce()

  // Acknowledges what has arrived now instead of up to 40 ms later. On a
  // connection kept alive, Linux holds back the ACK of an answer's first
  // packet for a packet of its own to ride on; a server that writes the head
  // and the body of an answer apart with Nagle's algorithm on (Python's
  // http.server, many small ones) sends the body only once that ACK comes,
  // so that every page would cost 40 ms.
  void acknowledgeAtOnce() {
    if (!received) return;
    received = false;
    const int on = 1;
    for (const curl_socket_t socket : sockets) {
      setsockopt(socket, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    }
  }
};

// A body's file, open for writing from before its request goes out until
// after its answer came in. Bytes wait in memory until a buffer's worth came
// or the file is closed; a file still open when it goes is removed.
class BodyFile {
 public:
  BodyFile() = default;
  BodyFile(const BodyFile&) = delete;
  BodyFile& operator=(const BodyFile&) = delete;
  BodyFile(BodyFile&& other) noexcept { *this = std::move(other); }
  BodyFile& operator=(BodyFile&& other) noexcept {
    discard();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    waiting_ = std::move(other.waiting_);
    return *this;
  }
  ~BodyFile() { discard(); }

  // False, with errno set, when the file cannot be made.
  bool open(const std::string& path) {
    discard();
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) return false;
    path_ = path;
    waiting_.reserve(kBodyBufferBytes);
    return true;
  }
  bool isOpen() const { return fd_ >= 0; }

  // False, with errno set, when what came cannot be written.
  bool add(const char* data, std::size_t size) {
    waiting_.append(data, size);
    return waiting_.size() < kBodyBufferBytes || writeWaiting();
  }

  // Writes what waits and closes the file; false, with errno set, when the
  // file could not be written to its end (it stays, for its owner to remove).
  bool close() {
    const bool written = writeWaiting();
    const int writeError = errno;
    const bool closed = ::close(std::exchange(fd_, -1)) == 0;
    if (!written) errno = writeError;
    return written && closed;
  }

  // Closes the file unwritten and removes it.
  void discard() {
    if (fd_ < 0) return;
    ::close(std::exchange(fd_, -1));
    std::remove(path_.c_str());
    waiting_.clear();
  }

 private:
  bool writeWaiting() {
    const int error = writeAll(fd_, waiting_);
    waiting_.clear();
    if (error != 0) errno = error;
    return error == 0;
  }

  int fd_ = -1;
  std::string path_;
  std::string waiting_;
};

// What one easy handle needs while it downloads: where the body goes and
// what the callbacks saw of the response.
struct Transfer {
  CURL* easy = nullptr;
  bool busy = false;
  HttpClient::Ticket download = 0;
  BodyFile out;
  std::int64_t maxBytes = 0;
  std::int64_t written = 0;
  bool tooLarge = false;
  int writeError = 0;
  std::string reason;  // of the last status line
  std::int64_t errorBodyBytes = 0;
  bool errorBodyCut = false;
  std::int64_t headerBytes = 0;
  bool inHeader = false;  // between a status line and the blank line after it
  bool headerTooLarge = false;
  bool publicOnly = false;
  std::string refusedAddress;  // where a public-only download would have connected
  Clock::time_point deadline;
  char errorText[CURL_ERROR_SIZE] = {};
  bool answered = false;  // a status line came
  // Of the last answer's header.
  std::string retryAfter;
  std::string etag;
  std::string lastModified;
  // The body kept in memory instead of a file, up to maxBytes; the rest is not read.
  bool toMemory = false;
  bool memoryFull = false;
  std::string memory;
  curl_slist* headers = nullptr;  // the request's own header lines
  OpenSockets* open = nullptr;    // the client's

  void beginAttempt(HttpClient::Ticket ticket, const DownloadRequest& request,
                    Clock::time_point due) {
    busy = true;
    download = ticket;
    written = 0;
    tooLarge = false;
    writeError = 0;
    reason.clear();
    errorBodyBytes = 0;
    errorBodyCut = false;
    headerBytes = 0;
    inHeader = true;
    headerTooLarge = false;
    publicOnly = request.publicOnly;
    refusedAddress.clear();
    deadline = due;
    errorText[0] = '\0';
    answered = false;
    retryAfter.clear();
    etag.clear();
    lastModified.clear();
    toMemory = request.file.empty();
    memoryFull = false;
    memory.clear();
  }
};

void releaseHeaders(Transfer& transfer) {
  if (transfer.headers == nullptr) return;
  curl().easy_setopt(transfer.easy, CURLOPT_HTTPHEADER, nullptr);
  curl().slist_free_all(transfer.headers);
  transfer.headers = nullptr;
}

std::string cannotWrite(const std::string& path, int error) {
  return "cannot write \"" + path + "\": " + std::strerror(error);
}

// A transfer's file that is not kept goes, unwritten, and its header lines
// with it.
void discardBody(Transfer& transfer) {
  transfer.out.discard();
  releaseHeaders(transfer);
}

std::string redirectTarget(const Transfer& transfer) {
  long redirects = 0;
  const char* location = nullptr;
  curl().easy_getinfo(transfer.easy, CURLINFO_REDIRECT_COUNT, &redirects);
  curl().easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &location);
  return redirects > 0 && location != nullptr ? location : "";
}

long responseCode(CURL* easy) {
  long status = 0;
  curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

bool isSuccess(long status) { return status >= 200 && status < 300; }

std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* user) {
  Transfer& transfer = *static_cast<Transfer*>(user);
  transfer.open->received = true;
  const std::size_t bytes = size * count;
  // The body of an error answer is not the page; a short one is read to keep
  // the connection, not kept, and a long one ends the download.
  if (!isSuccess(responseCode(transfer.easy))) {
    transfer.errorBodyBytes += static_cast<std::int64_t>(bytes);
    transfer.errorBodyCut = transfer.errorBodyBytes > kMaxErrorBodyBytes;
    return transfer.errorBodyCut ? 0 : bytes;
  }
  if (bytes > static_cast<std::uint64_t>(transfer.maxBytes - transfer.written)) {
    if (transfer.toMemory) {
      transfer.memory.append(data, static_cast<std::size_t>(transfer.maxBytes - transfer.written));
      transfer.memoryFull = true;
    }
    transfer.tooLarge = true;
    return 0;
  }
  if (transfer.toMemory) {
    transfer.memory.append(data, bytes);
    transfer.written += static_cast<std::int64_t>(bytes);
    return bytes;
  }
  if (!transfer.out.add(data, bytes)) {
    transfer.writeError = errno != 0 ? errno : EIO;
    return 0;
  }
  transfer.written += static_cast<std::int64_t>(bytes);
  return bytes;
}

bool startsWithName(std::string_view line, std::string_view name) {
  if (line.size() < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
  }
  return true;
}

// Where a header line the client keeps goes; nullptr for the others.
std::string* headerWanted(Transfer& transfer, std::string_view line) {
  if (startsWithName(line, "retry-after:")) return &transfer.retryAfter;
  if (startsWithName(line, "etag:")) return &transfer.etag;
  if (startsWithName(line, "last-modified:")) return &transfer.lastModified;
  return nullptr;
}

std::size_t readHeader(char* data, std::size_t size, std::size_t count, void* user) {
  Transfer& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  transfer.headerBytes += static_cast<std::int64_t>(line.size());
  if (transfer.headerBytes > kMaxHeaderBytes) {
    transfer.headerTooLarge = true;
    return 0;
  }
  if (line.starts_with("HTTP/")) {
    transfer.open->received = true;
    transfer.reason = reasonPhrase(line);
    transfer.inHeader = true;
    transfer.answered = true;
    transfer.retryAfter.clear();
    transfer.etag.clear();
    transfer.lastModified.clear();
  } else if (line == "\r\n" || line == "\n") {
    transfer.inHeader = false;
  } else if (std::string* value = headerWanted(transfer, line)) {
    *value = trimmed(line.substr(line.find(':') + 1));
  }
  return line.size();
}

// libcurl reads the body of a redirect it follows without handing it over,
// however long it is; the count of bytes received is all that shows it.
int watchProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  Transfer& transfer = *static_cast<Transfer*>(user);
  if (isSuccess(responseCode(transfer.easy)) || received <= kMaxErrorBodyBytes) return 0;
  transfer.errorBodyCut = true;
  return 1;
}

// Called by libcurl instead of socket(): a public-only download gets no
// socket for an address that is not public, so no packet goes there.
curl_socket_t openSocket(void* user, curlsocktype, curl_sockaddr* address) {
  Transfer& transfer = *static_cast<Transfer*>(user);
  if (transfer.publicOnly && !isPublicAddress(&address->addr)) {
    transfer.refusedAddress = addressText(&address->addr);
    return CURL_SOCKET_BAD;
  }
  const curl_socket_t made =
      socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (made != CURL_SOCKET_BAD) transfer.open->sockets.push_back(made);
  return made;
}

int closeSocket(void* user, curl_socket_t socket) {
  std::vector<curl_socket_t>& sockets = static_cast<OpenSockets*>(user)->sockets;
  sockets.erase(std::remove(sockets.begin(), sockets.end(), socket), sockets.end());
  return close(socket);
}

// Called before each request, also on a connection that is reused: one that
// an earlier download opened to a private address stays closed to a
// public-only one.
int checkConnection(void* user, char* primaryIp, char*, int, int) {
  Transfer& transfer = *static_cast<Transfer*>(user);
  if (!transfer.publicOnly || isPublicAddress(std::string(primaryIp))) return CURL_PREREQFUNC_OK;
  transfer.refusedAddress = primaryIp;
  return CURL_PREREQFUNC_ABORT;
}

// The host of a URL as written, without user, port and brackets.
std::string hostOf(const std::string& url) {
  std::string authority = splitUri(url).authority.value_or("");
  authority.erase(0, authority.rfind('@') + 1);
  if (authority.starts_with("[")) return authority.substr(1, authority.find(']') - 1);
  return authority.substr(0, authority.find(':'));
}

std::string refusalReason(const Transfer& transfer) {
  const char* url = nullptr;
  curl().easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &url);
  const std::string host = url != nullptr ? hostOf(url) : "";
  const std::string named = host.empty() || host == transfer.refusedAddress
                                ? transfer.refusedAddress
                                : host + " (" + transfer.refusedAddress + ")";
  return "refused: " + named + " is a private or loopback address";
}

std::string textInfo(const Transfer& transfer, CURLINFO info) {
  const char* text = nullptr;
  curl().easy_getinfo(transfer.easy, info, &text);
  return text != nullptr ? text : "";
}

bool isTransientStatus(long status) {
  return status == 500 || status == 502 || status == 503 || status == 504;
}

// Failures of the network that a second try may not meet. Timeouts are not
// among them: the stall or connect timeout has been waited out already.
bool isTransientError(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return true;
    default:
      return false;
  }
}

struct Outcome {
  std::string reason;  // empty when the body was saved
  bool transient = false;
};

// Where a URL's host keeps its state: its scheme, name and port.
std::string hostKeyOf(const std::string& url) {
  const UriParts parts = splitUri(url);
  std::string key = parts.scheme.value_or("") + "://" + parts.authority.value_or("");
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

std::string pathAndQueryOf(const std::string& url) {
  const UriParts parts = splitUri(url);
  std::string path = parts.path.empty() ? "/" : parts.path;
  if (parts.query) path += "?" + *parts.query;
  return path;
}

// What the client keeps of one host while it runs.
struct Host {
  HostPace pace;
  int running = 0;
  int answers = 0;                // downloads that got an answer, for starvation
  Clock::time_point nextStart{};  // no request starts before it
  std::chrono::milliseconds pause{0};
  enum class Robots { kUnread, kReading, kRead } robots = Robots::kUnread;
  RobotsRules rules;
  int limit() const { return pause.count() > 0 ? 1 : pace.limit(); }
};

}  // namespace

std::string sizeText(std::int64_t bytes) {
  constexpr std::pair<std::int64_t, const char*> kUnits[] = {{std::int64_t{1} << 30, "GiB"},
                                                             {std::int64_t{1} << 20, "MiB"},
                                                             {std::int64_t{1} << 10, "KiB"}};
  for (const auto& [unit, name] : kUnits) {
    if (bytes >= unit && bytes % unit == 0) return std::to_string(bytes / unit) + " " + name;
  }
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string httpStatusText(long status, const std::string& reason) {
  std::string printable;
  for (char c : reason) {
    if (c >= ' ' && c <= '~' && printable.size() < kLongestReason) printable += c;
  }
  printable = trimmed(printable);
  return "HTTP " + std::to_string(status) + (printable.empty() ? "" : " " + printable);
}

std::string curlErrorText(const std::string& generic, const std::string& detail) {
  // The error buffer repeats the host and port before its last part, which
  // says what happened; the URL is in the message already.
  const std::size_t colon = detail.rfind(": ");
  const std::string last = trimmed(colon == std::string::npos ? detail : detail.substr(colon + 2));
  if (last.empty() || last == generic) return generic;
  return generic + ": " + last;
}

// The downloads run on a thread of the session's own, the driver, which alone
// calls libcurl's transfers: they move on while the caller works (parses and
// merges a page), not only when it next calls the client. The driver holds
// the mutex except while it waits for the network, and each call of the
// caller wakes it. The lines for the progress stream wait in log_ until the
// caller's thread writes them, also while it waits for a download.
class HttpClient::Session {
 public:
  Session(HttpLimits limits, std::ostream* progress)
      : limits_(limits),
        output_(progress),
        progress_(progress != nullptr ? &log_ : nullptr),
        ready_(loadCurl().library != nullptr) {
    if (!ready_) return;
    multi_ = curl().multi_init();
    // Left to itself, libcurl keeps four idle connections for each download
    // still running: when few run (the last of a round, a pause between
    // pages) it closes connections that the next downloads would reuse, and
    // they open new ones, each a round trip or a TLS handshake more.
    if (multi_ != nullptr) {
      curl().multi_setopt(multi_, CURLMOPT_MAXCONNECTS,
                          static_cast<long>(kConnectionsKeptPerSlot * parallel()));
    }
    share_ = curl().share_init();
    if (share_ != nullptr) {
      // One TLS session cache and DNS cache for every handle, so that a
      // picture fetched on another handle resumes the page's TLS session.
      curl().share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
      curl().share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    ready_ = multi_ != nullptr;
    if (!ready_) return;
    try {
      driver_ = std::thread([this] { drive(); });
    } catch (const std::system_error&) {
      ready_ = false;
    }
  }

  // Downloads still running end here, and their files go.
  ~Session() {
    if (driver_.joinable()) {
      {
        std::lock_guard lock(mutex_);
        stopping_ = true;
      }
      curl().multi_wakeup(multi_);
      driver_.join();
    }
    flushLog();
    for (const auto& transfer : transfers_) {
      if (transfer->busy) drop(*transfer);
      curl().easy_cleanup(transfer->easy);
    }
    for (auto& [ticket, download] : downloads_) download.body.discard();
    if (multi_ != nullptr) curl().multi_cleanup(multi_);
    if (share_ != nullptr) curl().share_cleanup(share_);
  }

  using Ended = std::function<void(const DownloadResult&)>;
  Ticket begin(DownloadRequest request);
  void advance();
  DownloadResult finish(Ticket ticket);
  // Waits for the first of pending to end, takes it off pending and hands
  // its result over as finish would.
  std::pair<Ticket, DownloadResult> finishFirst(std::unordered_set<Ticket>& pending);
  const DownloadResult* peek(Ticket ticket);

 private:
  enum class Stage { kQueued, kRunning, kRetrying, kDone };

  // A download from begin() until finish() hands its result over.
  struct Download {
    Ticket ticket = 0;
    DownloadRequest request;
    DownloadResult result;
    Stage stage = Stage::kQueued;
    int tries = 0;
    Clock::time_point deadline;  // set at the first try
    Clock::time_point retryDue;
    Ended ended;             // the session's own use of the result (robots.txt), once final
    std::string host;        // its key in hosts_
    int politeTries = 0;     // tries after a 429 or a 503 with Retry-After
    int retries = 0;         // the tries after the first one it may have
    int runningAtStart = 0;  // downloads to the host under way as it started, itself included
    int answersAtStart = 0;  // the host's answers as it started
    Clock::time_point startedAt;
    // Its file while no transfer writes it: opened ahead while it is queued,
    // kept open after its answer came in until it is closed.
    BodyFile body;
  };

  int parallel() const { return std::max(1, limits_.parallel); }
  bool mayStartMore() const;
  bool mayStart(const Download& download) const;
  Host& hostOf(const Download& download) { return hosts_[download.host]; }
  void readRobotsFirst(const std::string& url, Host& host);
  void startOne(Ticket ticket);
  void requeueStarved();
  void learnFrom(Transfer& transfer, CURLcode code, Download& download);
  void learnPace(Transfer& transfer, CURLcode code, Download& download, Host& host);
  bool politeRetry(Transfer& transfer, Download& download, const Outcome& outcome);
  // The driver's loop, until the session ends.
  void drive();
  // One look at every download: due retries queued, queued ones started,
  // what arrived taken in. The number of transfers that ended.
  int step();
  void wake() { curl().multi_wakeup(multi_); }
  // Waits on the caller's thread until done(), writing the progress lines
  // that come meanwhile.
  void waitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done);
  bool hasLog() { return output_ != nullptr && log_.tellp() > 0; }
  // The progress lines written so far, on the caller's thread.
  void flushLog();
  void queueDueRetries();
  // The number of transfers started.
  int startQueued();
  // The number of downloads that ended.
  int settleFinished();
  void settle(Transfer& transfer, CURLcode code);
  void end(Download& download);
  void fail(Download& download, const std::string& reason);
  // The files of the downloads that start next are opened while the driver
  // waits for answers, and those of downloads whose answer came in are closed
  // once the next requests went out: against a server that answers one
  // request at a time, the client's time between an answer and its next
  // request is the server's too, and making and writing a file is most of it.
  void openQueuedBodies();
  void closeEndedBodies();
  void abandon(const std::string& reason);
  void drop(Transfer& transfer);

  Transfer* idleTransfer();
  bool configure(Transfer& transfer);
  std::string start(Ticket ticket, const DownloadRequest& request, Clock::time_point deadline);
  Outcome endTransfer(Transfer& transfer, CURLcode code, const DownloadRequest& request);
  Outcome outcomeOf(Transfer& transfer, CURLcode code, const DownloadRequest& request) const;
  std::string timeoutReason(Transfer& transfer) const;
  void reportDone(Transfer& transfer, const DownloadRequest& request) const;
  int pollMilliseconds() const;

  HttpLimits limits_;
  std::ostream* output_;    // the caller's progress stream
  std::ostringstream log_;  // what waits for it
  std::ostream* progress_;  // log_, when there is a progress stream
  bool ready_;
  std::mutex mutex_;
  std::condition_variable ended_;  // a download ended, a step was taken, or a line was logged
  std::thread driver_;
  bool stopping_ = false;
  std::uint64_t steps_ = 0;        // the driver's
  std::uint64_t endings_ = 0;      // downloads that ended
  int stepWatchers_ = 0;           // callers waiting for a step
  std::deque<Ticket> endedOrder_;  // the downloads as they ended, while finishFirst may want them
  CURLM* multi_ = nullptr;
  CURLSH* share_ = nullptr;
  // Kept for the client's lifetime, so that each download reuses a handle and
  // the connections the handles left open.
  std::vector<std::unique_ptr<Transfer>> transfers_;
  OpenSockets openSockets_;
  std::unordered_map<Ticket, Download> downloads_;
  std::unordered_map<std::string, Host> hosts_;
  std::deque<Ticket> queue_;     // waiting to start, the first first
  std::vector<Ticket> retries_;  // waiting to be tried again
  std::vector<Ticket> closing_;  // answered, their files still to be closed
  int active_ = 0;
  Ticket lastTicket_ = 0;
};

Transfer* HttpClient::Session::idleTransfer() {
  for (const auto& transfer : transfers_) {
    if (!transfer->busy) return transfer.get();
  }
  auto transfer = std::make_unique<Transfer>();
  transfer->easy = curl().easy_init();
  if (transfer->easy == nullptr || !configure(*transfer)) {
    if (transfer->easy != nullptr) curl().easy_cleanup(transfer->easy);
    return nullptr;
  }
  transfers_.push_back(std::move(transfer));
  return transfers_.back().get();
}

bool HttpClient::Session::configure(Transfer& transfer) {
  CURL* easy = transfer.easy;
  transfer.maxBytes = limits_.maxBytes;
  transfer.open = &openSockets_;
  static const std::string userAgent =
      std::string(kRobotsAgent) + "/" + std::string(toolVersion()) + " (+" + kHomeSite + ")";
  const CURLcode results[] = {
      curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L),
      curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L),
      curl().easy_setopt(easy, CURLOPT_MAXREDIRS, limits_.maxRedirects),
      curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"),
      curl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"),
      curl().easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS)),
      curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(limits_.connectTimeout.count())),
      curl().easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L),
      curl().easy_setopt(
          easy, CURLOPT_LOW_SPEED_TIME,
          static_cast<long>(std::max<std::int64_t>(1, limits_.stallTimeout.count()))),
      curl().easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, ""),
      curl().easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str()),
      curl().easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L),
      curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeBody),
      curl().easy_setopt(easy, CURLOPT_WRITEDATA, &transfer),
      curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, readHeader),
      curl().easy_setopt(easy, CURLOPT_HEADERDATA, &transfer),
      curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText),
      curl().easy_setopt(easy, CURLOPT_PRIVATE, &transfer),
      curl().easy_setopt(easy, CURLOPT_NOPROGRESS, 0L),
      curl().easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, watchProgress),
      curl().easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer),
      curl().easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, openSocket),
      curl().easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &transfer),
      curl().easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, closeSocket),
      curl().easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, &openSockets_),
      curl().easy_setopt(easy, CURLOPT_PREREQFUNCTION, checkConnection),
      curl().easy_setopt(easy, CURLOPT_PREREQDATA, &transfer),
  };
  if (share_ != nullptr) curl().easy_setopt(easy, CURLOPT_SHARE, share_);
  return std::all_of(std::begin(results), std::end(results),
                     [](CURLcode result) { return result == CURLE_OK; });
}

// Starts the download; a reason when it cannot start.
std::string HttpClient::Session::start(Ticket ticket, const DownloadRequest& request,
                                       Clock::time_point deadline) {
  Transfer* transfer = idleTransfer();
  if (transfer == nullptr) return "libcurl could not make a transfer";
  transfer->beginAttempt(ticket, request, deadline);
  if (!transfer->toMemory) {
    BodyFile& opened = downloads_.at(ticket).body;
    if (opened.isOpen()) {
      transfer->out = std::move(opened);
    } else if (!transfer->out.open(request.file)) {
      transfer->busy = false;
      return cannotWrite(request.file, errno);
    }
  }
  transfer->maxBytes =
      request.maxBytes > 0 ? std::min(request.maxBytes, limits_.maxBytes) : limits_.maxBytes;
  if (!request.ifNoneMatch.empty()) {
    transfer->headers =
        curl().slist_append(transfer->headers, ("If-None-Match: " + request.ifNoneMatch).c_str());
  }
  if (!request.ifModifiedSince.empty()) {
    transfer->headers = curl().slist_append(
        transfer->headers, ("If-Modified-Since: " + request.ifModifiedSince).c_str());
  }
  // Rounded up, so that when libcurl gives up the deadline has passed.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  // An in-memory body is cut, not refused, at its size.
  const curl_off_t largest = transfer->toMemory ? 0 : static_cast<curl_off_t>(transfer->maxBytes);
  if (curl().easy_setopt(transfer->easy, CURLOPT_URL, request.url.c_str()) != CURLE_OK ||
      curl().easy_setopt(transfer->easy, CURLOPT_TIMEOUT_MS,
                         static_cast<long>(std::max<std::int64_t>(1, left.count()))) != CURLE_OK ||
      curl().easy_setopt(transfer->easy, CURLOPT_MAXFILESIZE_LARGE, largest) != CURLE_OK ||
      curl().easy_setopt(transfer->easy, CURLOPT_HTTPHEADER, transfer->headers) != CURLE_OK ||
      curl().multi_add_handle(multi_, transfer->easy) != CURLM_OK) {
    discardBody(*transfer);
    transfer->busy = false;
    return "libcurl could not start the transfer";
  }
  return "";
}

std::string HttpClient::Session::timeoutReason(Transfer& transfer) const {
  if (Clock::now() + kClockSlack >= transfer.deadline) {
    return "Timeout was reached: not complete within " + wholeSeconds(limits_.deadline);
  }
  // A request that was sent had its connection, new or reused.
  long requestBytes = 0;
  curl().easy_getinfo(transfer.easy, CURLINFO_REQUEST_SIZE, &requestBytes);
  if (requestBytes == 0) {
    return "Timeout was reached: no connection within " + wholeSeconds(limits_.connectTimeout);
  }
  return "Timeout was reached: no data for " + std::to_string(limits_.stallTimeout.count()) + " s";
}

Outcome HttpClient::Session::outcomeOf(Transfer& transfer, CURLcode code,
                                       const DownloadRequest& request) const {
  if (transfer.memoryFull) return {};
  if (code == CURLE_OK || transfer.errorBodyCut) {
    const long status = responseCode(transfer.easy);
    if (isSuccess(status)) return {};
    const bool conditional = !request.ifNoneMatch.empty() || !request.ifModifiedSince.empty();
    if (status == 304 && conditional && code == CURLE_OK) return {};
    return {httpStatusText(status, transfer.reason), isTransientStatus(status) || status == 429};
  }
  if (!transfer.refusedAddress.empty() &&
      (code == CURLE_COULDNT_CONNECT || code == CURLE_ABORTED_BY_CALLBACK)) {
    return {refusalReason(transfer)};
  }
  if (transfer.headerTooLarge ||
      (transfer.inHeader && (code == CURLE_OUT_OF_MEMORY || code == kCurlTooLarge))) {
    return {"the answer's header is too large"};
  }
  if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    return {"larger than " + sizeText(transfer.maxBytes)};
  }
  if (transfer.writeError != 0) {
    return {cannotWrite(request.file, transfer.writeError)};
  }
  if (code == CURLE_TOO_MANY_REDIRECTS) {
    return {"more than " + std::to_string(limits_.maxRedirects) + " redirects"};
  }
  if (code == CURLE_OPERATION_TIMEDOUT) return {timeoutReason(transfer)};
  return {curlErrorText(curl().easy_strerror(code), transfer.errorText), isTransientError(code)};
}

Outcome HttpClient::Session::endTransfer(Transfer& transfer, CURLcode code,
                                         const DownloadRequest& request) {
  curl().multi_remove_handle(multi_, transfer.easy);
  transfer.busy = false;
  Outcome outcome = outcomeOf(transfer, code, request);
  // The file of a body kept is written and closed once the next requests
  // went out (closeEndedBodies); that of a failed download goes now.
  if (outcome.reason.empty()) downloads_.at(transfer.download).body = std::move(transfer.out);
  discardBody(transfer);
  return outcome;
}

void HttpClient::Session::reportDone(Transfer& transfer, const DownloadRequest& request) const {
  if (progress_ == nullptr) return;
  double total = 0;
  long newConnections = 0;
  long redirects = 0;
  curl().easy_getinfo(transfer.easy, CURLINFO_TOTAL_TIME, &total);
  curl().easy_getinfo(transfer.easy, CURLINFO_NUM_CONNECTS, &newConnections);
  curl().easy_getinfo(transfer.easy, CURLINFO_REDIRECT_COUNT, &redirects);
  *progress_ << ">> downloaded \"" << request.url << "\" ("
             << httpStatusText(responseCode(transfer.easy), transfer.reason) << ", "
             << sizeText(transfer.written) << ", " << seconds(total) << ", "
             << (newConnections == 0 ? "connection reused" : "new connection");
  if (redirects > 0)
    *progress_ << ", " << redirects << (redirects == 1 ? " redirect" : " redirects");
  *progress_ << ")" << std::endl;
}

int HttpClient::Session::pollMilliseconds() const {
  auto wait = std::chrono::milliseconds(kLongestPollMilliseconds);
  const auto now = Clock::now();
  const auto until = [&](Clock::time_point due) {
    wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(due - now));
  };
  for (Ticket ticket : retries_) until(downloads_.at(ticket).retryDue);
  for (Ticket ticket : queue_) {
    const Host& host = hosts_.at(downloads_.at(ticket).host);
    if (host.nextStart > now) until(host.nextStart);
  }
  return static_cast<int>(std::max<std::int64_t>(0, wait.count()));
}

void HttpClient::Session::queueDueRetries() {
  const auto now = Clock::now();
  for (auto retry = retries_.begin(); retry != retries_.end();) {
    Download& download = downloads_.at(*retry);
    if (download.retryDue > now) {
      ++retry;
      continue;
    }
    download.stage = Stage::kQueued;
    queue_.push_front(*retry);
    retry = retries_.erase(retry);
  }
}

bool HttpClient::Session::mayStart(const Download& download) const {
  const Host& host = hosts_.at(download.host);
  if (download.request.obeyRobots && host.robots != Host::Robots::kRead) return false;
  return host.running < host.limit() && Clock::now() >= host.nextStart;
}

bool HttpClient::Session::mayStartMore() const {
  if (active_ >= parallel()) return false;
  return std::any_of(queue_.begin(), queue_.end(),
                     [&](Ticket ticket) { return mayStart(downloads_.at(ticket)); });
}

// The queued downloads start in their order, each as soon as its host lets it.
int HttpClient::Session::startQueued() {
  const int before = active_;
  for (auto next = queue_.begin(); next != queue_.end() && active_ < parallel();) {
    if (!mayStart(downloads_.at(*next))) {
      ++next;
      continue;
    }
    const Ticket ticket = *next;
    next = queue_.erase(next);
    startOne(ticket);
  }
  return active_ - before;
}

void HttpClient::Session::startOne(Ticket ticket) {
  Download& download = downloads_.at(ticket);
  if (download.tries++ == 0) download.deadline = Clock::now() + limits_.deadline;
  Host& host = hostOf(download);
  if (download.request.obeyRobots && !host.rules.allows(pathAndQueryOf(download.request.url))) {
    download.result.disallowed = true;
    fail(download, "the robots.txt of " + download.host + " disallows it");
    return;
  }
  const std::string failure = start(ticket, download.request, download.deadline);
  if (!failure.empty()) {
    fail(download, failure);
    return;
  }
  download.stage = Stage::kRunning;
  ++active_;
  download.runningAtStart = ++host.running;
  download.answersAtStart = host.answers;
  download.startedAt = Clock::now();
}

// A download that waits for its answer's first byte while later ones to the
// same host got theirs, or for far longer than any answer took, waits for a
// connection the server does not serve (it takes one at a time, or its
// queue is full): it goes back to the queue, the host gets one connection
// fewer, and it is asked again, on a connection that is served.
void HttpClient::Session::requeueStarved() {
  const auto now = Clock::now();
  for (const auto& transfer : transfers_) {
    if (!transfer->busy || transfer->answered) continue;
    Download& download = downloads_.at(transfer->download);
    if (download.runningAtStart < 2) continue;
    Host& host = hostOf(download);
    const bool overtaken =
        host.answers - download.answersAtStart >= kOvertakenBy * (download.runningAtStart - 1);
    if (!overtaken && now - download.startedAt < host.pace.longestFirstByteWait()) continue;
    drop(*transfer);
    --active_;
    --host.running;
    --download.tries;
    host.pace.starved();
    download.stage = Stage::kQueued;
    queue_.push_front(transfer->download);
    if (progress_ != nullptr) {
      *progress_ << ">> no answer to \"" << download.request.url << "\" while others came; "
                 << host.limit() << " at a time to " << download.host << " now" << std::endl;
    }
  }
}

void HttpClient::Session::end(Download& download) {
  download.stage = Stage::kDone;
  ++endings_;
  // What the session reads for itself (robots.txt) is taken in here.
  if (download.ended) {
    download.ended(download.result);
  } else {
    endedOrder_.push_back(download.ticket);
  }
}

void HttpClient::Session::fail(Download& download, const std::string& reason) {
  download.body.discard();
  download.result.failure = couldNotDownload(download.request.url, reason);
  end(download);
}

void HttpClient::Session::openQueuedBodies() {
  const std::size_t ahead = std::min(queue_.size(), static_cast<std::size_t>(parallel()));
  for (std::size_t at = 0; at < ahead; ++at) {
    Download& download = downloads_.at(queue_[at]);
    if (download.request.file.empty() || download.body.isOpen()) continue;
    // The download fails when it starts, with the reason of its own attempt.
    if (!download.body.open(download.request.file)) return;
  }
}

void HttpClient::Session::closeEndedBodies() {
  for (const Ticket ticket : closing_) {
    Download& download = downloads_.at(ticket);
    if (download.body.close()) {
      end(download);
    } else {
      std::remove(download.request.file.c_str());
      fail(download, cannotWrite(download.request.file, errno));
    }
  }
  closing_.clear();
}

// What the end of a download tells of its host: how fast it answers, whether
// its connections are taken at once, when the next request may go.
void HttpClient::Session::learnFrom(Transfer& transfer, CURLcode code, Download& download) {
  Host& host = hostOf(download);
  const int limitBefore = host.limit();
  learnPace(transfer, code, download, host);
  if (progress_ != nullptr && host.limit() != limitBefore) {
    *progress_ << ">> " << host.limit() << " at a time to " << download.host << " now" << std::endl;
  }
}

void HttpClient::Session::learnPace(Transfer& transfer, CURLcode code, Download& download,
                                    Host& host) {
  --host.running;
  if (host.pause.count() > 0) host.nextStart = Clock::now() + host.pause;
  long newConnections = 0;
  double connect = 0;
  curl().easy_getinfo(transfer.easy, CURLINFO_NUM_CONNECTS, &newConnections);
  curl().easy_getinfo(transfer.easy, CURLINFO_CONNECT_TIME, &connect);
  if (transfer.answered) {
    ++host.answers;
    const auto total = std::chrono::duration<double>(Clock::now() - download.startedAt);
    host.pace.answered(download.runningAtStart, total,
                       std::chrono::duration<double>(newConnections > 0 ? connect : 0.0));
    if (responseCode(transfer.easy) == 429) host.pace.slowDown();
    return;
  }
  const bool troubled = code == CURLE_COULDNT_CONNECT || code == CURLE_RECV_ERROR ||
                        code == CURLE_SEND_ERROR || code == CURLE_GOT_NOTHING;
  if (troubled && transfer.refusedAddress.empty()) host.pace.connectionTroubled();
}

// A 429, or a 503 with a Retry-After, is tried again after the wait the
// server asks for (or the client's own pause when it names none), while the
// host's other downloads wait as long; true when it will be.
bool HttpClient::Session::politeRetry(Transfer& transfer, Download& download,
                                      const Outcome& outcome) {
  const long status = responseCode(transfer.easy);
  if (!transfer.answered || (status != 429 && !(status == 503 && !transfer.retryAfter.empty()))) {
    return false;
  }
  const std::optional<std::chrono::seconds> asked =
      retryAfterWait(transfer.retryAfter, std::time(nullptr));
  std::chrono::milliseconds wait = limits_.retryPause * (1 << std::min(download.politeTries, 16));
  if (asked) wait = *asked;
  if (asked && *asked > kMaxRetryAfter) {
    fail(download, outcome.reason + "; it asks for a wait of " + wholeSeconds(*asked) +
                       ", more than the " + wholeSeconds(kMaxRetryAfter) + " this tool waits");
    return true;
  }
  if (download.politeTries >= kPoliteRetries || Clock::now() + wait >= download.deadline) {
    fail(download, outcome.reason + "; tried " + std::to_string(download.tries) + " times");
    return true;
  }
  ++download.politeTries;
  if (progress_ != nullptr) {
    *progress_ << ">> retrying \"" << download.request.url << "\" in " << wholeSeconds(wait) << " ("
               << outcome.reason << (asked ? ", as its Retry-After asks" : "") << ")" << std::endl;
  }
  Host& host = hostOf(download);
  host.nextStart = std::max(host.nextStart, Clock::now() + wait);
  download.stage = Stage::kRetrying;
  download.retryDue = Clock::now() + wait;
  retries_.push_back(transfer.download);
  return true;
}

void HttpClient::Session::settle(Transfer& transfer, CURLcode code) {
  Download& download = downloads_.at(transfer.download);
  const DownloadRequest& request = download.request;
  --active_;
  const Outcome outcome = endTransfer(transfer, code, request);
  learnFrom(transfer, code, download);
  const int tries = download.tries;
  const auto pause = limits_.retryPause * (1 << std::min(tries - 1, 16));
  if (outcome.reason.empty()) {
    download.result.redirectedTo = redirectTarget(transfer);
    download.result.contentType = textInfo(transfer, CURLINFO_CONTENT_TYPE);
    download.result.serverAddress = textInfo(transfer, CURLINFO_PRIMARY_IP);
    download.result.notModified = responseCode(transfer.easy) == 304;
    download.result.etag = transfer.etag;
    download.result.lastModified = transfer.lastModified;
    download.result.body = std::move(transfer.memory);
    reportDone(transfer, request);
    if (download.body.isOpen()) {
      closing_.push_back(download.ticket);
    } else {
      end(download);
    }
  } else if (politeRetry(transfer, download, outcome)) {
    return;
  } else if (outcome.transient && tries - download.politeTries <= download.retries &&
             Clock::now() + pause < download.deadline) {
    if (progress_ != nullptr) {
      *progress_ << ">> retrying \"" << request.url << "\" in " << wholeSeconds(pause) << " ("
                 << outcome.reason << ")" << std::endl;
    }
    download.stage = Stage::kRetrying;
    download.retryDue = Clock::now() + pause;
    retries_.push_back(transfer.download);
  } else {
    const std::string tried = tries > 1 ? "; tried " + std::to_string(tries) + " times" : "";
    download.result.refused = !transfer.refusedAddress.empty();
    fail(download, outcome.reason + tried);
  }
}

int HttpClient::Session::settleFinished() {
  int settled = 0;
  int left = 0;
  while (CURLMsg* message = curl().multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    Transfer* transfer = nullptr;
    curl().easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
    settle(*transfer, message->data.result);
    ++settled;
  }
  return settled;
}

// Ends a running transfer unfinished: its partial file goes.
void HttpClient::Session::drop(Transfer& transfer) {
  curl().multi_remove_handle(multi_, transfer.easy);
  discardBody(transfer);
  transfer.busy = false;
}

// When libcurl itself fails, every download not yet done fails with it
// instead of waiting for transfers that will never end.
void HttpClient::Session::abandon(const std::string& reason) {
  for (const auto& transfer : transfers_) {
    if (transfer->busy) drop(*transfer);
  }
  for (auto& [ticket, download] : downloads_) {
    if (download.stage != Stage::kDone) fail(download, reason);
  }
  queue_.clear();
  retries_.clear();
  closing_.clear();
  active_ = 0;
}

void HttpClient::Session::drive() {
  const interruption::StoppedOnInterrupt stopped;
  std::unique_lock lock(mutex_);
  std::uint64_t toldEndings = endings_;
  // The caller's thread is woken only for what it waits for: a download
  // that ended, a line to write, or a step.
  const auto news = [&] {
    const bool any = endings_ != toldEndings || hasLog() || stepWatchers_ > 0;
    toldEndings = endings_;
    return any;
  };
  while (!stopping_) {
    const int ended = step();
    ++steps_;
    // A download that ended leaves room for a queued one at once, whose
    // request goes out before the files of those that ended are closed.
    if (ended > 0 && mayStartMore()) {
      if (news()) ended_.notify_all();
      continue;
    }
    closeEndedBodies();
    openQueuedBodies();
    const int wait = pollMilliseconds();
    const bool told = news();
    lock.unlock();
    if (told) ended_.notify_all();
    const CURLMcode polled = curl().multi_poll(multi_, nullptr, 0, wait, nullptr);
    lock.lock();
    if (polled != CURLM_OK) {
      abandon(std::string("libcurl failed: ") + curl().multi_strerror(polled));
      ended_.notify_all();
    }
  }
}

void HttpClient::Session::waitUntil(std::unique_lock<std::mutex>& lock,
                                    const std::function<bool()>& done) {
  bool finished = false;
  while (true) {
    ended_.wait(lock, [&] { return (finished = finished || done()) || hasLog(); });
    if (hasLog()) {
      lock.unlock();
      flushLog();
      lock.lock();
    }
    if (finished) return;
  }
}

void HttpClient::Session::flushLog() {
  if (output_ == nullptr) return;
  std::string lines;
  {
    std::lock_guard lock(mutex_);
    lines = log_.str();
    log_.str("");
  }
  if (!lines.empty()) *output_ << lines << std::flush;
}

void HttpClient::Session::advance() {
  if (ready_) {
    std::unique_lock lock(mutex_);
    const std::uint64_t next = steps_ + 1;
    ++stepWatchers_;
    wake();
    waitUntil(lock, [&] { return steps_ >= next; });
    --stepWatchers_;
  }
  flushLog();
}

int HttpClient::Session::step() {
  queueDueRetries();
  requeueStarved();
  const int started = startQueued();
  int running = 0;
  CURLMcode performed = curl().multi_perform(multi_, &running);
  // A connection to a server nearby is made as it is asked for: one more
  // turn sends the requests of the transfers just started, before anything
  // else here makes the server wait for them.
  if (performed == CURLM_OK && started > 0) performed = curl().multi_perform(multi_, &running);
  if (performed != CURLM_OK) {
    abandon(std::string("libcurl failed: ") + curl().multi_strerror(performed));
    return 0;
  }
  openSockets_.acknowledgeAtOnce();
  return settleFinished();
}

HttpClient::Ticket HttpClient::Session::begin(DownloadRequest request) {
  std::lock_guard lock(mutex_);
  const Ticket ticket = ++lastTicket_;
  Download& download = downloads_[ticket];
  download.ticket = ticket;
  download.request = std::move(request);
  download.host = hostKeyOf(download.request.url);
  download.retries = limits_.retries;
  if (!ready_) {
    const std::string& failure = loadCurl().failure;
    fail(download, failure.empty() ? "libcurl could not be set up" : failure);
    return ticket;
  }
  Host& host = hosts_[download.host];
  host.pause = std::max(host.pause, limits_.wait);
  if (download.request.obeyRobots && host.robots == Host::Robots::kUnread) {
    readRobotsFirst(download.request.url, host);
  }
  queue_.push_back(ticket);
  wake();
  return ticket;
}

// The host's robots.txt, read into memory before the downloads that obey it
// start; one that cannot be had (none, an error, no answer) allows everything.
void HttpClient::Session::readRobotsFirst(const std::string& url, Host& host) {
  host.robots = Host::Robots::kReading;
  const std::string key = hostKeyOf(url);
  const Ticket ticket = ++lastTicket_;
  Download& robots = downloads_[ticket];
  robots.ticket = ticket;
  robots.request.url = key + "/robots.txt";
  robots.request.publicOnly = false;
  robots.request.maxBytes = kMaxRobotsBytes;
  robots.host = key;
  robots.retries = 0;
  robots.ended = [this, key](const DownloadResult& result) {
    Host& read = hosts_[key];
    read.robots = Host::Robots::kRead;
    if (result.ok()) read.rules = RobotsRules::parse(result.body);
    read.pause = std::max(read.pause, read.rules.crawlDelay());
  };
  queue_.push_back(ticket);
}

DownloadResult HttpClient::Session::finish(Ticket ticket) {
  DownloadResult result;
  {
    std::unique_lock lock(mutex_);
    const auto found = downloads_.find(ticket);
    if (found == downloads_.end()) {
      result.failure = "Could not download (no download has this ticket, or it was finished)";
      return result;
    }
    Download& download = found->second;
    // The download waited for goes before the others that wait to start.
    const auto queued = std::find(queue_.begin(), queue_.end(), ticket);
    if (queued != queue_.end()) {
      queue_.erase(queued);
      queue_.push_front(ticket);
      wake();
    }
    waitUntil(lock, [&] { return download.stage == Stage::kDone; });
    result = std::move(download.result);
    downloads_.erase(found);
    while (!endedOrder_.empty() && !downloads_.contains(endedOrder_.front())) {
      endedOrder_.pop_front();
    }
  }
  flushLog();
  return result;
}

// The downloads that ended are looked at in the order they ended; those that
// another call has finished since are let go on the way.
std::pair<HttpClient::Ticket, DownloadResult> HttpClient::Session::finishFirst(
    std::unordered_set<Ticket>& pending) {
  std::pair<Ticket, DownloadResult> first;
  {
    std::unique_lock lock(mutex_);
    waitUntil(lock, [&] {
      for (auto ended = endedOrder_.begin(); ended != endedOrder_.end();) {
        if (!downloads_.contains(*ended)) {
          ended = endedOrder_.erase(ended);
        } else if (pending.contains(*ended)) {
          first.first = *ended;
          endedOrder_.erase(ended);
          return true;
        } else {
          ++ended;
        }
      }
      return false;
    });
    pending.erase(first.first);
    first.second = std::move(downloads_.at(first.first).result);
    downloads_.erase(first.first);
  }
  flushLog();
  return first;
}

const DownloadResult* HttpClient::Session::peek(Ticket ticket) {
  flushLog();
  std::lock_guard lock(mutex_);
  const auto found = downloads_.find(ticket);
  if (found == downloads_.end() || found->second.stage != Stage::kDone) return nullptr;
  return &found->second.result;
}

HttpClient::HttpClient(HttpLimits limits, std::ostream* progress)
    : limits_(limits), progress_(progress) {}

HttpClient::~HttpClient() = default;

HttpClient::Session& HttpClient::session() {
  if (session_ == nullptr) session_ = std::make_unique<Session>(limits_, progress_);
  return *session_;
}

HttpClient::Ticket HttpClient::begin(DownloadRequest request) {
  return session().begin(std::move(request));
}

void HttpClient::advance() {
  if (session_ != nullptr) session_->advance();
}

DownloadResult HttpClient::finish(Ticket ticket) { return session().finish(ticket); }

const DownloadResult* HttpClient::peek(Ticket ticket) {
  return session_ != nullptr ? session_->peek(ticket) : nullptr;
}

DownloadResult HttpClient::download(const std::string& url, const std::string& file) {
  DownloadRequest request;
  request.url = url;
  request.file = file;
  return download(request);
}

DownloadResult HttpClient::download(const DownloadRequest& request) {
  return finish(begin(request));
}

std::vector<DownloadResult> HttpClient::downloadAll(const std::vector<DownloadRequest>& requests,
                                                    const Ended& ended) {
  std::unordered_set<Ticket> pending;
  std::unordered_map<Ticket, std::size_t> indexOf;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const Ticket ticket = session().begin(requests[i]);
    pending.insert(ticket);
    indexOf.emplace(ticket, i);
  }
  std::vector<DownloadResult> results(requests.size());
  while (!pending.empty()) {
    auto [ticket, result] = session().finishFirst(pending);
    const std::size_t index = indexOf.at(ticket);
    if (ended) ended(index, result);
    results[index] = std::move(result);
  }
  return results;
}

}  // namespace pagequilt
