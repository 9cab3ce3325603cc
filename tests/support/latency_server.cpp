/*
 * Answers HTTP requests on loopback with delays and misbehaviours chosen per path. An accept
 * thread polls the listener and gives a connection its own conversation thread, or talks to it
 * inline when the model allows one at a time. A conversation cuts request heads out of its buffer
 * and passes them to the answering step, which records the target, copies the route, waits the
 * modelled time and sends; its bool result says whether the connection may carry another request.
 * One mutex guards routes, counters and the stop flag. Destruction raises that flag, wakes the
 * waits, then joins the accept thread before the conversations.
 */
#include "support/latency_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "support/loopback.h"

namespace pagequilt::test {
namespace {

// How often blocked loops look whether the server stops, how long an idle
// connection is kept, and the bounds on what one connection may take.
constexpr int kStopPollMilliseconds = 20;
constexpr int kIdleConnectionMilliseconds = 2000;
constexpr size_t kMaxRequestBytes = 64 * 1024;
// Compared with the number of conversation threads started, and finished ones stay in that list
// until destruction, so it does not measure connections open at once.
constexpr size_t kMaxConnections = 512;
// 1 GiB, so that a client which never gives up cannot keep a sender busy without end.
constexpr size_t kEndlessBodyLimit = size_t{1} << 30;
constexpr size_t kHugeHeaderBytes = size_t{1} << 20;

// The extra headers are pasted in as they are, so they must be empty or whole lines that each end
// in CRLF.
std::string responseHead(const std::string& status, const std::string& extraHeaders, size_t length,
                         bool keepAlive,
                         const std::string& contentType = "application/octet-stream") {
  return "HTTP/1.1 " + status + "\r\nContent-Type: " + contentType + "\r\n" + extraHeaders +
         "Content-Length: " + std::to_string(length) +
         "\r\nConnection: " + (keepAlive ? "keep-alive" : "close") + "\r\n\r\n";
}

// The header lines of kHugeHeader or kManyHeaders.
std::string hugeHeader(Behaviour behaviour) {
  if (behaviour == Behaviour::kHugeHeader) {
    return "X-Filler: " + std::string(kHugeHeaderBytes, 'h') + "\r\n";
  }
  // "X-Filler: " is 10 bytes and CRLF 2, hence the 12: a line is exactly 1024 bytes, and 1024 such
  // lines make up the 1 MiB.
  const std::string line = "X-Filler: " + std::string(1024 - 12, 'h') + "\r\n";
  std::string lines;
  for (size_t bytes = 0; bytes < kHugeHeaderBytes; bytes += line.size()) lines += line;
  return lines;
}

std::string statusResponse(const std::string& status, const std::string& extraHeaders,
                           const std::string& body, bool keepAlive) {
  return responseHead(status, extraHeaders, body.size(), keepAlive) + body;
}

// The offset just past the blank line that ends a request head, or npos while the head is
// incomplete. For "GET / HTTP/1.1\r\n\r\n" the blank line is found at 14 and the result is 18.
size_t headEnd(const std::string& buffer) {
  const size_t end = buffer.find("\r\n\r\n");
  return end == std::string::npos ? end : end + 4;
}

std::string lowerCase(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for the negative values a plain
  // char can hold.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// HTTP/1.1 keeps the connection unless the client says "close"; HTTP/1.0
// closes it unless the client asks to keep it.
bool clientKeepsAlive(const std::string& head) {
  const std::string lower = lowerCase(head);
  if (lower.find("connection: close") != std::string::npos) return false;
  const std::string firstLine = lower.substr(0, lower.find('\r'));
  if (firstLine.ends_with("http/1.0")) {
    return lower.find("connection: keep-alive") != std::string::npos;
  }
  return true;
}

// The value of a header line of the request head, "" when it has none.
std::string headerValue(const std::string& head, const std::string& name) {
  // The name must be passed in lower case, as it is sought in the lowered copy. The value is cut
  // from the original head, so its case survives; lowering keeps the length, so offsets fit both
  // strings.
  const std::string lower = lowerCase(head);
  const size_t start = lower.find("\r\n" + name + ":");
  if (start == std::string::npos) return "";
  // Skips the two bytes of CRLF, the name and the colon.
  const size_t value = start + name.size() + 3;
  const size_t end = head.find("\r\n", value);
  std::string found = head.substr(value, end - value);
  while (!found.empty() && found.front() == ' ') found.erase(0, 1);
  return found;
}

// A tag that changes with the body.
std::string entityTag(const std::string& body) {
  // Equal bodies give equal tags within one run of the process, which is all a revalidating client
  // needs here. The quotes are part of an entity tag's syntax.
  return "\"" + std::to_string(std::hash<std::string>()(body)) + "\"";
}

void resetConnection(int connection) {
  // Lingering for zero seconds makes the later close() send a reset instead of an orderly end;
  // nothing is reset until the caller closes the socket.
  linger abort{1, 0};
  setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

}  // namespace

LatencyServer::LatencyServer(LatencyModel model, std::chrono::seconds lifetime, std::string host)
    : model_(model),
      host_(std::move(host)),
      deadline_(std::chrono::steady_clock::now() + lifetime) {
  // Listening starts before the thread does, so a failure throws with no thread to join, and
  // clients can connect as soon as the constructor returns.
  listener_ = listenOnLoopback(model.backlog, port_, host_);
  if (listener_ < 0) throw std::runtime_error("LatencyServer: could not listen on " + host_);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

LatencyServer::~LatencyServer() {
  {
    // Set under the lock so that a pause which has just checked the flag, but does not sleep yet,
    // cannot miss the notification.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
  // The accept thread goes first because it adds to the conversations; only after it has ended can
  // the list be walked. The listener is closed last, as that thread polls it.
  acceptor_.join();
  for (std::thread& conversation : conversations_) conversation.join();
  close(listener_);
}

void LatencyServer::addFile(const std::string& path, std::string body, std::string contentType) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Creates the route if needed and leaves its other settings alone, so files and behaviours may
  // be set in either order. The key is matched against the request target without its query, so it
  // starts with "/".
  routes_[path].body = std::move(body);
  routes_[path].contentType = std::move(contentType);
}

void LatencyServer::setBehaviour(const std::string& path, Behaviour behaviour) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path].behaviour = behaviour;
}

void LatencyServer::setRedirect(const std::string& path, const std::string& location) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path].behaviour = Behaviour::kRedirect;
  routes_[path].location = location;
}

void LatencyServer::setExtraDelay(const std::string& path, std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path].extraDelay = delay;
}

void LatencyServer::setBusy(const std::string& path, int times, const std::string& status,
                            const std::string& retryAfter) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path].behaviour = Behaviour::kBusy;
  // The number of requests still to be refused; the answering step counts it down and serves the
  // body afterwards.
  routes_[path].busyTimes = times;
  routes_[path].busyStatus = status;
  routes_[path].retryAfter = retryAfter;
}

int LatencyServer::notModifiedAnswers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return notModified_;
}

std::string LatencyServer::lastUserAgent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastUserAgent_;
}

void LatencyServer::setDrip(const std::string& path, std::chrono::milliseconds interval) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path].behaviour = Behaviour::kDrip;
  routes_[path].dripInterval = interval;
}

std::string LatencyServer::url(const std::string& path) const {
  // Adds the slash itself: "a.html" here reaches the route registered as "/a.html".
  return "http://" + host_ + ":" + std::to_string(port_) + "/" + path;
}

long long LatencyServer::bytesSent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytesSent_;
}

bool LatencyServer::sendAll(int connection, std::string_view data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
    // closed connection into an error instead of a SIGPIPE that would end the test process.
    ssize_t done = send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (done <= 0) return false;
    sent += static_cast<size_t>(done);
    // Locked for the counter alone, so a slow reader does not hold up the other threads while
    // send() blocks.
    std::lock_guard<std::mutex> lock(mutex_);
    bytesSent_ += done;
  }
  return true;
}

void LatencyServer::sendEndless(int connection, const std::string& status,
                                const std::string& extraHeaders) {
  // Chunked when there are extra headers, so that the client may keep the
  // connection: only then does libcurl read a redirect's body.
  const bool chunked = !extraHeaders.empty();
  if (!sendAll(
          connection,
          "HTTP/1.1 " + status + "\r\nContent-Type: application/octet-stream\r\n" + extraHeaders +
              (chunked ? "Transfer-Encoding: chunked\r\n\r\n" : "Connection: close\r\n\r\n"))) {
    return;
  }
  // The chunk size is hexadecimal: 10000 is 65536, the 64 KiB that follow. No zero-size chunk is
  // ever sent, so the client does not see a proper end of the body.
  const std::string block =
      chunked ? "10000\r\n" + std::string(64 * 1024, 'x') + "\r\n" : std::string(64 * 1024, 'x');
  for (size_t sent = 0; sent < kEndlessBodyLimit && !stopping(); sent += block.size()) {
    if (!sendAll(connection, block)) break;
  }
}

bool LatencyServer::drip(int connection, const Route& route) {
  if (!sendAll(connection,
               responseHead("200 OK", "", route.body.size(), false, route.contentType))) {
    return false;
  }
  // The wait comes before each byte, the first included: 10 bytes at 50 ms take at least half a
  // second. Stopping early leaves the body shorter than the Content-Length already announced.
  for (char byte : route.body) {
    if (!pause(route.dripInterval) || !sendAll(connection, std::string_view(&byte, 1))) break;
  }
  return false;
}

int LatencyServer::connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

int LatencyServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(requested_.size());
}

int LatencyServer::requestsFor(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Compares whole targets as recorded, query included, so "/a?x=1" does not count for "/a".
  return static_cast<int>(std::count(requested_.begin(), requested_.end(), path));
}

std::vector<std::string> LatencyServer::requestedPaths() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requested_;
}

bool LatencyServer::stopping() const {
  // Takes the mutex, which is not recursive, so callers must not hold it. A passed deadline counts
  // as stopping even before the destructor runs.
  std::lock_guard<std::mutex> lock(mutex_);
  return stopping_ || std::chrono::steady_clock::now() >= deadline_;
}

bool LatencyServer::pause(std::chrono::milliseconds time) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Cut off at the deadline, so a long delay cannot outlast the server's lifetime. The result is
  // false once the server is stopping, and callers then give up the connection.
  const auto until = std::min(std::chrono::steady_clock::now() + time, deadline_);
  stopped_.wait_until(lock, until, [this] { return stopping_; });
  return !stopping_ && std::chrono::steady_clock::now() < deadline_;
}

LatencyServer::Route LatencyServer::routeFor(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto route = routes_.find(path);
  if (route == routes_.end()) {
    Route missing;
    missing.behaviour = Behaviour::kNotFound;
    return missing;
  }
  // A copy, so the answer can be built and sent without the lock while a test changes the route.
  return route->second;
}

void LatencyServer::acceptLoop() {
  while (!stopping()) {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, kStopPollMilliseconds) <= 0) continue;
    // Close-on-exec keeps programs the test process starts from inheriting the connection and
    // holding it open after it is closed here.
    int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    if (conversations_.size() >= kMaxConnections) {
      close(connection);
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++connections_;
    }
    if (model_.oneConnectionAtATime) {
      // Runs on the accept thread itself, so further clients wait in the listen backlog until this
      // conversation ends.
      converse(connection);
      close(connection);
      continue;
    }
    conversations_.emplace_back([this, connection] {
      converse(connection);
      close(connection);
    });
  }
}

void LatencyServer::converse(int connection) {
  // Responses leave at once, as real servers send them.
  int on = 1;
  setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // A client that stops reading makes send() fail after a second, so the thread can still be
  // joined.
  timeval sendTimeout{1, 0};
  setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
  if (!pause(model_.perConnection)) return;

  std::string buffer;
  int idle = 0;
  while (!stopping() && idle < kIdleConnectionMilliseconds) {
    // The buffer is searched before the socket is read, so requests that arrived together are
    // answered one after the other.
    const size_t end = headEnd(buffer);
    if (end != std::string::npos) {
      const std::string head = buffer.substr(0, end);
      buffer.erase(0, end);
      idle = 0;
      if (!answer(connection, head)) return;
      continue;
    }
    if (buffer.size() > kMaxRequestBytes) return;
    pollfd readable{connection, POLLIN, 0};
    if (poll(&readable, 1, kStopPollMilliseconds) <= 0) {
      // Only polls without data add up, and only a complete head sets the sum back: 100 empty
      // polls of 20 ms reach the limit of 2000.
      idle += kStopPollMilliseconds;
      continue;
    }
    char chunk[4096];
    const ssize_t got = recv(connection, chunk, sizeof chunk, 0);
    if (got <= 0) return;
    buffer.append(chunk, static_cast<size_t>(got));
  }
}

bool LatencyServer::answer(int connection, const std::string& head) {
  std::istringstream requestLine(head.substr(0, head.find('\r')));
  std::string method, target;
  requestLine >> method >> target;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before any delay, so the counts include requests that are still waiting for their
    // answer.
    requested_.push_back(target);
    lastUserAgent_ = headerValue(head, "user-agent");
  }
  const std::string path = target.substr(0, target.find('?'));
  Route route = routeFor(path);
  if (route.behaviour == Behaviour::kBusy) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The count is lowered in the stored route, since the local one is a copy, and under the lock,
    // so parallel requests each use up one refusal. With 2 set, the tests see 2, 1, then 0: two
    // refusals, then the body.
    route.behaviour = routes_[path].busyTimes-- > 0 ? Behaviour::kBusy : Behaviour::kServe;
  }
  if (!pause(model_.perResponse + route.extraDelay)) return false;

  const bool keepAlive = clientKeepsAlive(head) && !model_.closeEach;
  const std::string tag = entityTag(route.body);
  switch (route.behaviour) {
    case Behaviour::kServe:
      // The client already holds this body, so it gets a head alone; a 304 has no body by
      // definition.
      if (headerValue(head, "if-none-match") == tag) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          ++notModified_;
        }
        return sendAll(connection, "HTTP/1.1 304 Not Modified\r\nETag: " + tag +
                                       "\r\nConnection: " + (keepAlive ? "keep-alive" : "close") +
                                       "\r\n\r\n") &&
               keepAlive;
      }
      return sendAll(connection, responseHead("200 OK", "ETag: " + tag + "\r\n", route.body.size(),
                                              keepAlive, route.contentType) +
                                     route.body) &&
             keepAlive;
    case Behaviour::kBusy:
      return sendAll(connection, statusResponse(route.busyStatus,
                                                route.retryAfter.empty()
                                                    ? ""
                                                    : "Retry-After: " + route.retryAfter + "\r\n",
                                                "busy\n", keepAlive)) &&
             keepAlive;
    case Behaviour::kNotFound:
      return sendAll(connection, statusResponse("404 Not Found", "", "not found\n", keepAlive)) &&
             keepAlive;
    case Behaviour::kServerError:
      return sendAll(connection,
                     statusResponse("500 Internal Server Error", "", "broken\n", keepAlive)) &&
             keepAlive;
    case Behaviour::kRedirectLoop:
      // Sends the client back to the target it asked for, query included; the leading slash is
      // dropped because url() adds one.
      return sendAll(connection,
                     statusResponse("302 Found", "Location: " + url(target.substr(1)) + "\r\n", "",
                                    keepAlive)) &&
             keepAlive;
    case Behaviour::kRedirect:
      return sendAll(connection, statusResponse("302 Found", "Location: " + route.location + "\r\n",
                                                "", keepAlive)) &&
             keepAlive;
    case Behaviour::kStall:
      // Holds the connection without sending a byte until the server stops or its deadline passes.
      while (pause(std::chrono::milliseconds(kStopPollMilliseconds))) {
      }
      return false;
    case Behaviour::kReset:
      resetConnection(connection);
      return false;
    case Behaviour::kEndlessBody:
      sendEndless(connection, "200 OK");
      return false;
    case Behaviour::kEndlessErrorBody:
      sendEndless(connection, "404 Not Found");
      return false;
    case Behaviour::kEndlessRedirect:
      // The Location line also makes the extra headers non-empty, which selects the chunked form.
      sendEndless(connection, "302 Found", "Location: " + route.location + "\r\n");
      return false;
    case Behaviour::kDrip:
      return drip(connection, route);
    case Behaviour::kHugeHeader:
    case Behaviour::kManyHeaders:
      return sendAll(connection, responseHead("200 OK", hugeHeader(route.behaviour),
                                              route.body.size(), keepAlive, route.contentType) +
                                     route.body) &&
             keepAlive;
  }
  return false;
}

}  // namespace pagequilt::test
