// The latency test server: what it counts, and each failure it can play,
// seen by the real wget and by raw sockets.
#include "support/latency_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "core/command.h"
#include "support/loopback.h"
#include "support/temp_dir.h"

namespace pagequilt::test {
namespace {

// One try with a one-second timeout keeps the request counts exact and ends a stalled download
// quickly. The result is wget's exit status, which the failure table compares.
int wgetInto(const std::string& directory, const std::string& url) {
  return runCommand("wget -q --timeout=1 --tries=1 -P" + shellQuote(directory) + " " +
                    shellQuote(url));
}

int connectTo(const LatencyServer& server) { return connectToLoopback(server.port()); }

// Reads until the text has arrived or the connection ends; at most limit bytes.
std::string receiveUntil(int client, const std::string& text, size_t limit = 1 << 20) {
  std::string received;
  char buffer[4096];
  // The whole buffer is searched each time, so a text split across two reads is still found. The
  // size is tested before a read, so the result can run up to 4095 bytes past the limit.
  while (received.find(text) == std::string::npos && received.size() < limit) {
    ssize_t got = recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    received.append(buffer, static_cast<size_t>(got));
  }
  return received;
}

TEST(LatencyServer, KeepsConnectionsAliveAndCountsThem) {
  LatencyServer server(LatencyModel{std::chrono::milliseconds(5), std::chrono::milliseconds(5)});
  server.addFile("/a.png", "aaa");
  server.addFile("/b.png", "bb");
  int client = connectTo(server);
  ASSERT_GE(client, 0);
  // Both requests leave in one send, so the second is already waiting while the server answers the
  // first.
  const std::string twoRequests =
      "GET /a.png HTTP/1.1\r\nHost: x\r\n\r\nGET /b.png?v=1 HTTP/1.1\r\nHost: x\r\n\r\n";
  send(client, twoRequests.data(), twoRequests.size(), MSG_NOSIGNAL);
  // A kept-alive connection does not end after an answer, so the wait is for the second body
  // instead.
  const std::string answers = receiveUntil(client, "\r\n\r\nbb");
  close(client);
  EXPECT_NE(std::string::npos,
            answers.find("Content-Length: 3\r\nConnection: keep-alive\r\n\r\naaa"))
      << answers;
  EXPECT_NE(std::string::npos, answers.find("\r\n\r\nbb")) << answers;

  ScopedTempDir downloads;
  EXPECT_EQ(0, wgetInto(downloads.path(), server.url("a.png")));
  EXPECT_EQ("aaa", readFile(downloads / "a.png"));
  // One connection carried both raw requests and wget opened the other, which gives two
  // connections and three requests.
  EXPECT_EQ(2, server.connections());
  EXPECT_EQ(3, server.requests());
  EXPECT_EQ(2, server.requestsFor("/a.png"));
  // The recorded path keeps its query, although the file was registered as /b.png.
  EXPECT_EQ((std::vector<std::string>{"/a.png", "/b.png?v=1", "/a.png"}), server.requestedPaths());
}

struct FailureCase {
  const char* what;
  Behaviour behaviour;
  int wgetStatus;  // 4 network failure, 8 server error response
  // Requests the server should count for /p.png. The redirect loop gives 21: the first request and
  // the 20 redirections wget follows.
  int requests;
};

TEST(LatencyServer, PlaysEachFailureToWget) {
  const FailureCase cases[] = {
      {"404", Behaviour::kNotFound, 8, 1},
      {"500", Behaviour::kServerError, 8, 1},
      {"reset", Behaviour::kReset, 4, 1},
      {"stall, ended by wget's timeout", Behaviour::kStall, 4, 1},
      {"redirect loop, ended after wget's 20 redirections", Behaviour::kRedirectLoop, 8, 21},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new server for each case starts the counts at zero.
    LatencyServer server;
    server.addFile("/p.png", "bytes");
    server.setBehaviour("/p.png", c.behaviour);
    ScopedTempDir downloads;
    EXPECT_EQ(c.wgetStatus, wgetInto(downloads.path(), server.url("p.png")));
    EXPECT_EQ(c.requests, server.requestsFor("/p.png"));
  }
}

TEST(LatencyServer, EndlessBodyGoesOnUntilTheClientLeaves) {
  LatencyServer server;
  server.setBehaviour("/endless", Behaviour::kEndlessBody);
  server.addFile("/after", "after");
  int client = connectTo(server);
  ASSERT_GE(client, 0);
  const std::string request = "GET /endless HTTP/1.1\r\nHost: x\r\n\r\n";
  send(client, request.data(), request.size(), MSG_NOSIGNAL);
  const size_t limit = 4 << 20;
  // The text is one the body should not contain, so only the limit of 4194304 bytes or a lost
  // connection ends the read. A body that ended early would leave fewer bytes and fail here.
  EXPECT_LE(limit, receiveUntil(client, "never sent", limit).size());
  close(client);

  ScopedTempDir downloads;
  // After the client has left in the middle of a body, the server must still answer others.
  EXPECT_EQ(0, wgetInto(downloads.path(), server.url("after")));
  EXPECT_EQ("after", readFile(downloads / "after"));
}

TEST(LatencyServer, StopsAnsweringWhenItsLifetimeIsOver) {
  // A lifetime of zero seconds is over at once, so wget must fail and its attempt must not be
  // counted as a request.
  LatencyServer server(LatencyModel{}, std::chrono::seconds(0));
  server.addFile("/p.png", "bytes");
  ScopedTempDir downloads;
  EXPECT_NE(0, wgetInto(downloads.path(), server.url("p.png")));
  EXPECT_EQ(0, server.requests());
}

}  // namespace
}  // namespace pagequilt::test
