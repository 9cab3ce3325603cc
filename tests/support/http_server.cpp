/*
 * Answers GET requests for files below a root directory, one connection at a time, on a single
 * background thread. The accept loop hands each connection to answer, which reads the head,
 * records the target, maps it to a path, reads that file whole and sends one response before the
 * loop closes the socket. The destructor ends the loop through an atomic flag, and the list of
 * targets, which callers may read while the thread appends to it, is guarded by the mutex.
 */
#include "support/http_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "core/uri.h"
#include "support/loopback.h"

namespace pagequilt::test {
namespace {

// How long one connection may stall before it is dropped, and how often the
// accept loop looks whether it should stop.
constexpr int kConnectionTimeoutSeconds = 2;
constexpr int kStopPollMilliseconds = 50;
constexpr size_t kMaxRequestBytes = 64 * 1024;

// The file below root that the target names (a directory's index.html for a
// target that ends in "/", as sites with directory URLs expect), or nothing
// when the target is not a plain path or would leave root.
std::optional<std::string> fileForTarget(const std::string& root, const std::string& target) {
  if (target.empty() || target[0] != '/') return std::nullopt;
  // The query is cut before decoding, so an encoded question mark stays in the file name:
  // "/a%3Fb?x=1" becomes "/a?b".
  std::string path = percentDecode(target.substr(0, target.find('?')));
  if (path.find('\0') != std::string::npos) return std::nullopt;
  std::stringstream segments(path);
  for (std::string segment; std::getline(segments, segment, '/');) {
    // Tested after decoding, so "%2e%2e" is caught too. Only a whole segment counts: "/a..b"
    // passes.
    if (segment == "..") return std::nullopt;
  }
  if (path.back() == '/') path += "index.html";
  return root + path;
}

std::optional<std::string> readRegularFile(const std::string& path) {
  struct stat info;
  // The type is checked before opening because opening a FIFO could block the only serving thread.
  // stat follows links, so a link to a regular file is served.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  // An empty file makes this insertion set failbit on content, but str() still returns "", so the
  // answer is a 200 of length 0.
  content << in.rdbuf();
  return content.str();
}

std::string contentType(const std::string& path) {
  auto endsWith = [&](const std::string& suffix) {
    return path.size() >= suffix.size() &&
           path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  if (endsWith(".html") || endsWith(".htm")) return "text/html";
  return "application/octet-stream";
}

std::string response(const std::string& status, const std::string& type, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
         body;
}

// Reads up to the end of the request head; empty when the client stalls or closes early.
std::string readRequestHead(int connection) {
  std::string request;
  char buffer[4096];
  // A head ended by bare line feeds is accepted too. At 64 KiB the loop ends even without a blank
  // line, and the caller works with what has arrived.
  while (request.find("\r\n\r\n") == std::string::npos &&
         request.find("\n\n") == std::string::npos && request.size() < kMaxRequestBytes) {
    ssize_t got = recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) return {};
    request.append(buffer, static_cast<size_t>(got));
  }
  return request;
}

void sendAll(int connection, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // connection into an error return instead of a SIGPIPE that would end the test process.
    ssize_t done = send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (done <= 0) return;
    sent += static_cast<size_t>(done);
  }
}

void setTimeouts(int connection) {
  timeval timeout{kConnectionTimeoutSeconds, 0};
  setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

}  // namespace

HttpServer::HttpServer(std::string root) : root_(std::move(root)) {
  listener_ = listenOnLoopback(16, port_);
  if (listener_ < 0) throw std::runtime_error("HttpServer: could not listen on 127.0.0.1");
  thread_ = std::thread([this] { serve(); });
}

HttpServer::~HttpServer() {
  stopping_ = true;
  // The thread must be finished before the listener is closed, as its loop still polls that
  // descriptor. An idle loop notices the flag within about 50 ms.
  thread_.join();
  close(listener_);
}

std::string HttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

std::vector<std::string> HttpServer::requestedPaths() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requested_;
}

void HttpServer::record(const std::string& target) {
  std::lock_guard<std::mutex> lock(mutex_);
  requested_.push_back(target);
}

void HttpServer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, kStopPollMilliseconds) <= 0) continue;
    int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    setTimeouts(connection);
    answer(connection);
    close(connection);
  }
}

void HttpServer::answer(int connection) {
  std::string head = readRequestHead(connection);
  if (head.empty()) return;
  std::istringstream requestLine(head.substr(0, head.find('\n')));
  std::string method, target;
  requestLine >> method >> target;
  // Recorded before the method and file checks, so requests answered with 405 or 404 are listed as
  // well.
  record(target);

  if (method != "GET") {
    sendAll(connection, response("405 Method Not Allowed", "text/plain", "GET only\n"));
    return;
  }
  std::optional<std::string> path = fileForTarget(root_, target);
  std::optional<std::string> body = path ? readRegularFile(*path) : std::nullopt;
  if (!body) {
    sendAll(connection, response("404 Not Found", "text/plain", "not found\n"));
    return;
  }
  sendAll(connection, response("200 OK", contentType(*path), *body));
}

}  // namespace pagequilt::test
