// A web server for tests that models a real network, its failures and a
// hostile server's tricks: it serves bodies held in memory on 127.0.0.1 (or
// another loopback address, which a client takes for another host), waits a
// set time on each new connection and before each response, keeps
// connections alive between requests (HTTP/1.1), and counts connections,
// requests and bytes sent. A path can be given a behaviour for failure tests
// instead of its body. Every wait and every endless answer is bounded; the
// server stops when it is destroyed, and by itself once its lifetime is over,
// so a test that forgets it cannot hang.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/loopback.h"

namespace pagequilt::test {

struct LatencyModel {
  // Waited once on each new connection before its first request is read.
  std::chrono::milliseconds perConnection{0};
  // Waited before each response.
  std::chrono::milliseconds perResponse{0};
  // The listen queue: connections beyond it wait for TCP to try again (a
  // second), as python3 -m http.server's queue of 5 makes them.
  int backlog = 64;
  // Serves one connection at a time, until the client closes it, as a
  // single-threaded keep-alive server does; the others wait in the queue.
  bool oneConnectionAtATime = false;
  // Closes each connection after one answer, as an HTTP/1.0 server does.
  bool closeEach = false;
};

enum class Behaviour {
  kServe,             // the body that was added, else 404
  kNotFound,          // 404
  kServerError,       // 500
  kStall,             // reads the request and never answers (until the server stops)
  kReset,             // reads the request and resets the connection
  kRedirectLoop,      // 302 back to the same path, forever
  kRedirect,          // 302 to the location given with setRedirect
  kEndlessBody,       // 200 without a length, then bytes until the client goes (or 1 GiB)
  kEndlessErrorBody,  // the same with 404
  kDrip,              // 200 with the body's length, then the body a byte at a time (setDrip)
  kHugeHeader,        // 200 with a header line of 1 MiB before the body
  kManyHeaders,       // 200 with 1 MiB of header lines of 1 KiB before the body
  kEndlessRedirect,   // 302 to the location given with setRedirect, with an endless chunked body
  kBusy,              // setBusy's status and Retry-After for a number of requests, then the body
};

class LatencyServer {
 public:
  // Starts listening at once; throws std::runtime_error when no socket can be bound.
  // host is an address of 127/8.
  explicit LatencyServer(LatencyModel model = {},
                         std::chrono::seconds lifetime = std::chrono::seconds(120),
                         std::string host = kLoopbackHost);
  ~LatencyServer();
  LatencyServer(const LatencyServer&) = delete;
  LatencyServer& operator=(const LatencyServer&) = delete;

  // Serves body at path ("/img/a.png") with the Content-Type; the path is
  // matched without its query.
  void addFile(const std::string& path, std::string body,
               std::string contentType = "application/octet-stream");
  void setBehaviour(const std::string& path, Behaviour behaviour);
  // Answers path with a 302 to location (a URL of any scheme, written as given).
  void setRedirect(const std::string& path, const std::string& location);
  // Waited before each response for path, on top of the model's perResponse,
  // so that a test can make one answer arrive after later ones.
  void setExtraDelay(const std::string& path, std::chrono::milliseconds delay);
  // Sends the body of path one byte per interval, each byte in time to keep
  // a stall timeout of a second from firing when interval is shorter.
  void setDrip(const std::string& path, std::chrono::milliseconds interval);
  // Answers the first `times` requests for path with status ("429 Too Many
  // Requests", "503 Service Unavailable") and the Retry-After value (none
  // when empty), then serves its body.
  void setBusy(const std::string& path, int times, const std::string& status,
               const std::string& retryAfter);
  // Every body served carries an ETag; a request whose If-None-Match names
  // it gets 304 Not Modified. The count of those.
  int notModifiedAnswers() const;
  // The User-Agent of the last request.
  std::string lastUserAgent() const;

  int port() const { return port_; }
  // "http://HOST:PORT/" + path (without its leading "/").
  std::string url(const std::string& path) const;

  int connections() const;
  int requests() const;
  int requestsFor(const std::string& path) const;
  // Of all answers, heads included, as far as the client took them.
  long long bytesSent() const;
  // The request targets as they arrived, in order.
  std::vector<std::string> requestedPaths() const;

 private:
  struct Route {
    std::string body;
    Behaviour behaviour = Behaviour::kServe;
    std::chrono::milliseconds extraDelay{0};
    std::string location;  // of kRedirect
    std::string contentType = "application/octet-stream";
    std::chrono::milliseconds dripInterval{0};
    int busyTimes = 0;
    std::string busyStatus;
    std::string retryAfter;
  };

  void acceptLoop();
  void converse(int connection);
  // False when the connection is to be closed after this request.
  bool answer(int connection, const std::string& head);
  bool sendAll(int connection, std::string_view data);
  // A head without a length, then blocks until the client goes, the server
  // stops, or a GiB is sent.
  void sendEndless(int connection, const std::string& status, const std::string& extraHeaders = "");
  bool drip(int connection, const Route& route);
  // Waits the time unless the server stops first; false when it stops.
  bool pause(std::chrono::milliseconds time);
  bool stopping() const;
  Route routeFor(const std::string& path) const;

  LatencyModel model_;
  std::string host_;
  std::chrono::steady_clock::time_point deadline_;
  int listener_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::map<std::string, Route> routes_;
  int connections_ = 0;
  long long bytesSent_ = 0;
  int notModified_ = 0;
  std::string lastUserAgent_;
  std::vector<std::string> requested_;
  std::vector<std::thread> conversations_;
  std::thread acceptor_;
};

// Page `number` of a chain of `count` ("pN.html"), its text "text N" in
// <main>, each but the last naming the next.
inline std::string chainPage(int number, int count) {
  const std::string next =
      number < count ? "<a rel=\"next\" href=\"p" + std::to_string(number + 1) + ".html\">N</a>"
                     : "";
  return "<!DOCTYPE html><html><head><title>Page " + std::to_string(number) +
         "</title></head><body><main><p>text " + std::to_string(number) + "</p></main>" + next +
         "</body></html>";
}

}  // namespace pagequilt::test
