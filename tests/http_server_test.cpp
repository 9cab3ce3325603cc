/*
 * Checks the test HTTP server from outside, through the real wget and through raw sockets. A test
 * fills a temporary directory, starts a server on it, sends requests and compares exit statuses,
 * saved bytes and recorded paths. Raw requests are used where the exact request target or the
 * status line matters, wget where the saved file does.
 */
#include "support/http_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "core/command.h"
#include "support/loopback.h"
#include "support/temp_dir.h"

namespace pagequilt::test {
namespace {

int wgetInto(const std::string& directory, const std::string& url) {
  return runCommand("wget -q -P" + shellQuote(directory) + " " + shellQuote(url));
}

int connectTo(const HttpServer& server) { return connectToLoopback(server.port()); }

// Sends a raw request and returns the whole answer.
std::string rawRequest(const HttpServer& server, const std::string& request) {
  int client = connectTo(server);
  if (client < 0) return "<no connection>";
  send(client, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  // Reading stops when the server closes the connection or recv fails, so this relies on the
  // server closing after its answer.
  for (ssize_t got; (got = recv(client, buffer, sizeof buffer, 0)) > 0;) {
    answer.append(buffer, static_cast<size_t>(got));
  }
  close(client);
  return answer;
}

TEST(HttpServer, ServesFilesByteForByteAndRecordsPaths) {
  ScopedTempDir root, downloads;
  // The explicit length keeps the embedded zero byte from ending the string. It covers the 13
  // written characters and the literal's own terminating zero.
  const std::string page = std::string("<p>\r\nbytes \x00\xff", 14) + " end\n";
  writeFile(root / "dir/a b.html", page);
  HttpServer server(root.path());

  ASSERT_EQ(0, wgetInto(downloads.path(), server.url("dir/a%20b.html")));
  EXPECT_EQ(page, readFile(downloads / "a b.html"));
  EXPECT_NE(0, wgetInto(downloads.path(), server.url("missing.html")));
  EXPECT_NE(0, wgetInto(downloads.path(), server.url("dir/")));  // a directory is no file
  // Failed requests are recorded too, and paths stay percent-encoded as they were sent.
  EXPECT_EQ((std::vector<std::string>{"/dir/a%20b.html", "/missing.html", "/dir/"}),
            server.requestedPaths());
}

TEST(HttpServer, DirectoryTargetServesItsIndexPage) {
  ScopedTempDir root, downloads;
  writeFile(root / "site/usage/index.html", "usage");
  writeFile(root / "site/empty/page.html", "page");
  HttpServer server(root.path());

  EXPECT_NE(std::string::npos,
            rawRequest(server, "GET /site/usage/ HTTP/1.0\r\n\r\n").find("200 OK\r\n"));
  EXPECT_EQ(0, wgetInto(downloads.path(), server.url("site/usage/")));
  // For a URL ending in a slash wget picks the name index.html itself.
  EXPECT_EQ("usage", readFile(downloads / "index.html"));
  EXPECT_NE(0, wgetInto(downloads.path(), server.url("site/usage")));  // no redirect to "usage/"
  EXPECT_NE(0, wgetInto(downloads.path(), server.url("site/empty/")));
}

TEST(HttpServer, RefusesToLeaveItsRoot) {
  ScopedTempDir outside;
  writeFile(outside / "secret.txt", "secret");
  writeFile(outside / "root/page.html", "page");
  HttpServer server(outside / "root");

  // Shows that the root is being served, so the 404s below come from the targets alone.
  EXPECT_NE(std::string::npos,
            rawRequest(server, "GET /page.html HTTP/1.0\r\n\r\n").find("200 OK"));
  // Sent raw because wget would resolve the dot segments before sending. The last target climbs
  // twice, out of x and then out of the root.
  for (const char* target : {"/../secret.txt", "/%2e%2e/secret.txt", "/x/%2E%2E/../secret.txt"}) {
    std::string answer = rawRequest(server, std::string("GET ") + target + " HTTP/1.0\r\n\r\n");
    EXPECT_NE(std::string::npos, answer.find("404")) << target;
    EXPECT_EQ(std::string::npos, answer.find("secret")) << target;
  }
  EXPECT_NE(std::string::npos, rawRequest(server, "POST /page.html HTTP/1.0\r\n\r\n").find("405"));
}

TEST(HttpServer, StalledClientDoesNotBlockOthersForever) {
  ScopedTempDir root, downloads;
  writeFile(root / "p.html", "p");
  HttpServer server(root.path());
  int stalled = connectTo(server);  // connects and never sends a byte
  ASSERT_GE(stalled, 0);

  // The stalled connection stays open throughout this download.
  EXPECT_EQ(0, wgetInto(downloads.path(), server.url("p.html")));
  EXPECT_EQ("p", readFile(downloads / "p.html"));
  close(stalled);
}

}  // namespace
}  // namespace pagequilt::test
