// A web server for tests that models a real network and its failures: it
// serves bodies held in memory on 127.0.0.1, waits a set time on each new
// connection and before each response, keeps connections alive between
// requests (HTTP/1.1), and counts connections and requests. A path can be
// given a behaviour for failure tests instead of its body. Every wait is
// bounded; the server stops when it is destroyed, and by itself once its
// lifetime is over, so a test that forgets it cannot hang.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pagequilt::test {

struct LatencyModel {
  // Waited once on each new connection before its first request is read.
  std::chrono::milliseconds perConnection{0};
  // Waited before each response.
  std::chrono::milliseconds perResponse{0};
};

enum class Behaviour {
  kServe,         // the body that was added, else 404
  kNotFound,      // 404
  kServerError,   // 500
  kStall,         // reads the request and never answers (until the server stops)
  kReset,         // reads the request and resets the connection
  kRedirectLoop,  // 302 back to the same path, forever
  kRedirect,      // 302 to the location given with setRedirect
  kEndlessBody,   // 200 without a length, then bytes until the client goes (or 1 GiB)
};

class LatencyServer {
 public:
  // Starts listening at once; throws std::runtime_error when no socket can be bound.
  explicit LatencyServer(LatencyModel model = {},
                         std::chrono::seconds lifetime = std::chrono::seconds(120));
  ~LatencyServer();
  LatencyServer(const LatencyServer&) = delete;
  LatencyServer& operator=(const LatencyServer&) = delete;

  // Serves body at path ("/img/a.png"); the path is matched without its query.
  void addFile(const std::string& path, std::string body);
  void setBehaviour(const std::string& path, Behaviour behaviour);
  // Answers path with a 302 to location (a URL of any scheme, written as given).
  void setRedirect(const std::string& path, const std::string& location);
  // Waited before each response for path, on top of the model's perResponse,
  // so that a test can make one answer arrive after later ones.
  void setExtraDelay(const std::string& path, std::chrono::milliseconds delay);

  int port() const { return port_; }
  // "http://127.0.0.1:PORT/" + path (without its leading "/").
  std::string url(const std::string& path) const;

  int connections() const;
  int requests() const;
  int requestsFor(const std::string& path) const;
  // The request targets as they arrived, in order.
  std::vector<std::string> requestedPaths() const;

 private:
  struct Route {
    std::string body;
    Behaviour behaviour = Behaviour::kServe;
    std::chrono::milliseconds extraDelay{0};
    std::string location;  // of kRedirect
  };

  void acceptLoop();
  void converse(int connection);
  // False when the connection is to be closed after this request.
  bool answer(int connection, const std::string& head);
  // Waits the time unless the server stops first; false when it stops.
  bool pause(std::chrono::milliseconds time);
  bool stopping() const;
  Route routeFor(const std::string& path) const;

  LatencyModel model_;
  std::chrono::steady_clock::time_point deadline_;
  int listener_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::map<std::string, Route> routes_;
  int connections_ = 0;
  std::vector<std::string> requested_;
  std::vector<std::thread> conversations_;
  std::thread acceptor_;
};

}  // namespace pagequilt::test
