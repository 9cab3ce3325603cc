// A small static-file web server for tests: serves the files under one root
// directory on 127.0.0.1, on a free port, from a background thread. GET only;
// a regular file gives 200 with Content-Length, a target that ends in "/" its
// directory's index.html, anything else 404; every answer closes the connection. The target is
// %XX-decoded, its query ignored, and a ".." segment refused. It records the request targets it
// saw.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pagequilt::test {

class HttpServer {
 public:
  // Starts serving root at once; throws std::runtime_error when no socket can be bound.
  explicit HttpServer(std::string root);
  // Stops the thread and closes the socket.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT/" + path.
  std::string url(const std::string& path) const;
  // The request targets as they arrived ("/a/b.html"), in order.
  std::vector<std::string> requestedPaths() const;

 private:
  void serve();
  void answer(int connection);
  void record(const std::string& target);

  std::string root_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requested_;
  std::thread thread_;
};

}  // namespace pagequilt::test
