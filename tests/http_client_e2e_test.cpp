// The HTTP client against servers on 127.0.0.1: what it keeps open, what it
// follows and what it refuses, what it says about a download that fails, and
// how a hostile server's answers end.
// How book mode reports these failures is in book_download_e2e_test.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include "fetch/host_pace.h"
#include "fetch/http_client.h"
#include "support/latency_server.h"
#include "support/loopback.h"
#include "support/messages.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace pagequilt::test {
namespace {

using std::chrono::milliseconds;

// Limits small enough for failures to show within about a second. The expected messages depend on
// these values: 1000 ms appears as "no connection within 1 s", 1 << 20 bytes as "larger than 1
// MiB" and a 10 ms pause as "0.010 s". Limits not set here keep their defaults.
HttpLimits shortLimits() {
  HttpLimits limits;
  limits.connectTimeout = milliseconds(1000);
  limits.stallTimeout = std::chrono::seconds(1);
  limits.retryPause = milliseconds(10);
  limits.maxBytes = 1 << 20;
  return limits;
}

TEST(HttpClientTest, SequentialDownloadsShareOneConnection) {
  LatencyServer server(LatencyModel{milliseconds(2), milliseconds(2)});
  for (int page = 1; page <= 5; ++page) {
    server.addFile("/p" + std::to_string(page) + ".html", "page " + std::to_string(page));
  }
  ScopedTempDir dir;
  // Declared before the client, which writes to it during the downloads, so that it is destroyed
  // after the client.
  std::ostringstream progress;
  HttpClient client(shortLimits(), &progress);
  for (int page = 1; page <= 5; ++page) {
    const std::string name = "p" + std::to_string(page) + ".html";
    const DownloadResult result = client.download(server.url(name), dir / name);
    EXPECT_TRUE(result.ok()) << result.failure;
    EXPECT_EQ("page " + std::to_string(page), readFile(dir / name));
  }
  // Five requests over one connection: each download after the first has to reuse the connection
  // its predecessor left open.
  EXPECT_EQ(1, server.connections());
  EXPECT_EQ(5, server.requests());
  const std::string said = progress.str();
  EXPECT_TRUE(
      contains(said, ">> downloaded \"" + server.url("p1.html") + "\" (HTTP 200 OK, 6 bytes, "))
      << said;
  // The first line has to end with "new connection)" directly before the second page's line
  // begins, which ties the new connection to p1.html.
  EXPECT_TRUE(contains(said, "new connection)\n>> downloaded \"" + server.url("p2.html")));
  EXPECT_TRUE(said.ends_with("connection reused)\n"));
}

TEST(HttpClientTest, RedirectsAreFollowedBetweenHttpUrlsOnly) {
  LatencyServer server;
  // Listens on a different loopback address, so serverAddress shows which of the two servers gave
  // the final answer.
  LatencyServer otherHost({}, std::chrono::seconds(120), "127.0.0.2");
  otherHost.addFile("/new.html", "moved here", "text/html; charset=ISO-8859-1");
  server.setRedirect("/old.html", otherHost.url("new.html"));
  server.addFile("/style.css", "p{}", "text/css");
  ScopedTempDir dir;
  writeFile(dir / "secret", "local bytes");
  server.setRedirect("/to-file.html", "file://" + dir / "secret");
  server.setRedirect("/to-ftp.html", "ftp://127.0.0.1:9/x");
  HttpClient client(shortLimits());

  const DownloadResult moved = client.download(server.url("old.html"), dir / "moved");
  EXPECT_TRUE(moved.ok()) << moved.failure;
  EXPECT_EQ("moved here", readFile(dir / "moved"));
  // Holds the URL that finally answered. For a download without a redirect it is empty, as the
  // style sheet shows.
  EXPECT_EQ(otherHost.url("new.html"), moved.redirectedTo);
  EXPECT_EQ("text/html; charset=ISO-8859-1", moved.contentType) << "the last answer's type";
  EXPECT_EQ("127.0.0.2", moved.serverAddress);
  const DownloadResult style = client.download(server.url("style.css"), dir / "style.css");
  EXPECT_TRUE(style.ok()) << style.failure;
  EXPECT_EQ("", style.redirectedTo);
  EXPECT_EQ("text/css", style.contentType);
  EXPECT_EQ("127.0.0.1", style.serverAddress);
  for (const char* path : {"to-file.html", "to-ftp.html"}) {
    SCOPED_TRACE(path);
    const DownloadResult refused = client.download(server.url(path), dir / "refused");
    // The message names the URL that was asked for, not the redirect's target. Only the start is
    // compared, because the rest of the text within the parentheses comes after libcurl's own
    // wording.
    EXPECT_TRUE(refused.failure.starts_with("Could not download \"" + server.url(path) +
                                            "\" (Unsupported protocol"))
        << refused.failure;
    EXPECT_FALSE(exists(dir / "refused"));
  }
}

// A download that fails on the client's side. The reason is the text expected between the
// parentheses of the message, and the file must not exist afterwards.
struct LocalFailure {
  const char* what;
  std::string url;
  std::string file;
  std::string reason;
};

// Failures that no server answer causes: nothing listens, no connection is
// accepted, the file cannot be written.
TEST(HttpClientTest, FailuresBeforeAnyAnswerNameTheirReason) {
  ScopedTempDir dir;
  int closedPort = 0;
  // Listening briefly yields a port number that was free, and closing the socket leaves nothing
  // listening there, so connecting to it is refused.
  close(listenOnLoopback(1, closedPort));
  // A listener whose queue is full drops further connection attempts unanswered.
  int fullPort = 0;
  const int full = listenOnLoopback(0, fullPort);
  // This connection is never accepted and fills the queue. It has to stay open until the downloads
  // are over, or the next attempt would take its place and connect.
  const int queued = connectToLoopback(fullPort);
  ASSERT_GE(queued, 0);
  LatencyServer server;
  server.addFile("/a.png", "a");
  const std::string closedUrl = "http://127.0.0.1:" + std::to_string(closedPort) + "/a.html";
  const std::string fullUrl = "http://127.0.0.1:" + std::to_string(fullPort) + "/a.html";
  const LocalFailure cases[] = {
      {"nothing listens", closedUrl, dir / "x", "Couldn't connect to server; tried 3 times"},
      {"no connection is accepted", fullUrl, dir / "x",
       "Timeout was reached: no connection within 1 s"},
      {"the file's directory is missing", server.url("a.png"), dir / "none/a.png",
       "cannot write \"" + dir / "none/a.png" + "\": No such file or directory"},
  };
  HttpClient client(shortLimits());
  // The expected reasons also show what is retried: a refused connection is tried three times,
  // while a connection timeout or a file that cannot be written ends the download at the first
  // attempt.
  for (const LocalFailure& c : cases) {
    SCOPED_TRACE(c.what);
    const DownloadResult result = client.download(c.url, c.file);
    EXPECT_EQ("Could not download \"" + c.url + "\" (" + c.reason + ")", result.failure);
    EXPECT_FALSE(exists(c.file));
  }
  // Only the last case names this server, and its file could not be opened, so the failure has to
  // come before a request is sent.
  EXPECT_EQ(0, server.requests());
  close(queued);
  close(full);
}

TEST(HttpClientTest, ABodyLongerThanTheCapIsCutOffWhetherOrNotItsLengthIsKnown) {
  LatencyServer server;
  // One byte over the cap of 1,048,576. The next file has exactly that size and must still arrive
  // whole, so the cap itself is allowed.
  server.addFile("/big.bin", std::string((1 << 20) + 1, 'b'));
  server.addFile("/cap.bin", std::string(1 << 20, 'c'));
  server.setBehaviour("/endless.bin", Behaviour::kEndlessBody);
  ScopedTempDir dir;
  HttpClient client(shortLimits());
  for (const char* path : {"big.bin", "endless.bin"}) {
    SCOPED_TRACE(path);
    const DownloadResult result = client.download(server.url(path), dir / path);
    EXPECT_EQ("Could not download \"" + server.url(path) + "\" (larger than 1 MiB)",
              result.failure);
    // The part received before the cut must not stay on disk, where it could pass for a complete
    // download.
    EXPECT_FALSE(exists(dir / path));
  }
  const DownloadResult whole = client.download(server.url("cap.bin"), dir / "cap.bin");
  EXPECT_TRUE(whole.ok()) << whole.failure;
  EXPECT_EQ(std::size_t{1} << 20, readFile(dir / "cap.bin").size());
}

// A body's file is written to its end only when the download has ended and
// the next requests went out; a file that cannot take the whole body fails the
// download either way, and goes.
TEST(HttpClientTest, ABodyItsFileCannotHoldFailsTheDownload) {
  LatencyServer server;
  server.addFile("/short.html", std::string(3000, 's'));
  server.addFile("/long.bin", std::string(300000, 'l'));
  ScopedTempDir dir;
  HttpClient client(shortLimits());
  const auto ignored = std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &before));
  rlimit small = before;
  small.rlim_cur = 1000;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  std::vector<DownloadResult> results;
  for (const char* path : {"short.html", "long.bin"}) {
    results.push_back(client.download(server.url(path), dir / path));
  }
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &before));
  std::signal(SIGXFSZ, ignored);
  for (const char* path : {"short.html", "long.bin"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ("Could not download \"" + server.url(path) + "\" (cannot write \"" + dir / path +
                  "\": File too large)",
              results.front().failure);
    results.erase(results.begin());
    EXPECT_FALSE(exists(dir / path));
  }
}

// One behaviour of the server and how the download must end; requests counts those made for
// /p.html. Another test source has a struct of the same name with other members, and the unnamed
// namespace keeps the two apart if they are linked into one program.
struct HostileCase {
  const char* what;
  Behaviour behaviour;
  std::chrono::milliseconds retryPause;
  std::string reason;
  int requests;
};

// Answers that would keep a download going forever or fill the memory; the
// tool's deadline is 10 minutes, here a second.
TEST(HttpClientTest, AHostileAnswerEndsWithItsReason) {
  const HostileCase cases[] = {
      {"an error answer with an endless body", Behaviour::kEndlessErrorBody, milliseconds(10),
       "HTTP 404 Not Found", 1},
      {"a byte every 200 ms, never slow enough to stall", Behaviour::kDrip, milliseconds(10),
       "Timeout was reached: not complete within 1 s", 1},
      {"a header line of a megabyte", Behaviour::kHugeHeader, milliseconds(10),
       "the answer's header is too large", 1},
      {"a megabyte of short header lines", Behaviour::kManyHeaders, milliseconds(10),
       "the answer's header is too large", 1},
      {"a redirect with an endless body", Behaviour::kEndlessRedirect, milliseconds(10),
       "HTTP 302 Found", 1},
      {"a server error whose retry would come after the deadline", Behaviour::kServerError,
       milliseconds(5000), "HTTP 500 Internal Server Error", 1},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new server for each case starts the request and byte counts at zero and leaves no open
    // connection from the case before.
    LatencyServer server;
    server.addFile("/p.html", std::string(100, 'p'));
    server.setRedirect("/p.html", server.url("q.html"));  // where a redirect leads
    server.setDrip("/p.html", milliseconds(200));         // the pace when dripping
    server.setBehaviour("/p.html", c.behaviour);
    ScopedTempDir dir;
    HttpLimits limits = shortLimits();
    // The dripping case depends on this: 100 bytes at one every 200 ms would take about 20 s, yet
    // no gap reaches the stall timeout of 1 s, so only the deadline can end it.
    limits.deadline = milliseconds(1000);
    // In the last case the pause of 5000 ms is longer than the whole deadline of 1000 ms. The
    // client therefore gives up with the server's error after one request, where a 10 ms pause
    // would have allowed retries.
    limits.retryPause = c.retryPause;
    HttpClient client(limits);
    const DownloadResult result = client.download(server.url("p.html"), dir / "p.html");
    EXPECT_EQ("Could not download \"" + server.url("p.html") + "\" (" + c.reason + ")",
              result.failure);
    EXPECT_FALSE(exists(dir / "p.html"));
    EXPECT_EQ(c.requests, server.requestsFor("/p.html"));
    // The bound of 64 MiB is far above the 1 MiB cap, so it catches a client that goes on reading
    // an endless body, not one that merely reads a little too much.
    EXPECT_LT(server.bytesSent(), 64 << 20) << "read far beyond what the client needed";
  }
}

// Checked where libcurl opens the socket and again before each request, so
// neither a host name nor a connection left open by an earlier download gets around it.
TEST(HttpClientTest, APublicOnlyDownloadRefusesALoopbackAddress) {
  LatencyServer server;
  server.addFile("/p.html", "page");
  ScopedTempDir dir;
  HttpClient client(shortLimits());
  const std::string url = server.url("p.html");
  const std::string refused = "\" (refused: 127.0.0.1 is a private or loopback address)";

  // The third member asks for public addresses only; with false, as in the second download, the
  // loopback server is allowed.
  const DownloadResult first = client.download({url, dir / "a", true});
  EXPECT_EQ("Could not download \"" + url + refused, first.failure);
  EXPECT_FALSE(exists(dir / "a"));
  EXPECT_EQ(0, server.connections()) << "refused before connecting";

  // Succeeds and leaves an open connection to the server. The next download could reuse it without
  // opening a socket, so a check made only on opening would miss it.
  const DownloadResult allowed = client.download({url, dir / "b", false});
  EXPECT_TRUE(allowed.ok()) << allowed.failure;
  EXPECT_EQ("page", readFile(dir / "b"));

  const DownloadResult reused = client.download({url, dir / "c", true});
  EXPECT_EQ("Could not download \"" + url + refused, reused.failure);
  EXPECT_FALSE(exists(dir / "c"));

  const std::string named = "http://localhost:" + std::to_string(server.port()) + "/p.html";
  const DownloadResult byName = client.download({named, dir / "d", true});
  EXPECT_TRUE(
      byName.failure.starts_with("Could not download \"" + named + "\" (refused: localhost ("))
      << byName.failure;
  EXPECT_TRUE(byName.failure.ends_with(") is a private or loopback address)")) << byName.failure;
  // Of the four downloads only the allowed one got as far as sending a request.
  EXPECT_EQ(1, server.requests());
}

TEST(HttpClientTest, ManyDownloadsRunSideBySideAndOneFailureStaysItsOwn) {
  LatencyServer server(LatencyModel{milliseconds(5), milliseconds(5)});
  std::vector<DownloadRequest> requests;
  ScopedTempDir dir;
  for (int picture = 0; picture < 20; ++picture) {
    const std::string name = "p" + std::to_string(picture) + ".png";
    // Picture 7 is never added, so the server answers 404 for it. Picture 3 is added but set to
    // fail with a server error below.
    if (picture != 7) server.addFile("/" + name, "bytes of " + name);
    requests.push_back({server.url(name), dir / name});
  }
  server.setBehaviour("/p3.png", Behaviour::kServerError);
  std::ostringstream progress;
  HttpClient client(shortLimits(), &progress);
  // Each download is told once as it ends, its file complete, its result final.
  std::vector<int> timesTold(requests.size(), 0);
  std::vector<std::string> toldFailure(requests.size());
  const std::vector<DownloadResult> results =
      client.downloadAll(requests, [&](std::size_t index, const DownloadResult& result) {
        // The index is the position in requests, whatever order the downloads end in. Reading the
        // file right here proves that it was complete before the callback ran.
        ++timesTold[index];
        toldFailure[index] = result.failure;
        if (result.ok()) {
          EXPECT_EQ("bytes of p" + std::to_string(index) + ".png", readFile(requests[index].file));
        }
      });
  // Stops the test if results are missing, since the loops below index into them.
  ASSERT_EQ(requests.size(), results.size());
  for (int picture = 0; picture < 20; ++picture) {
    EXPECT_EQ(1, timesTold[picture]) << picture;
    // The result passed to the callback and the one returned at the end must agree, also for the
    // two that fail.
    EXPECT_EQ(results[picture].failure, toldFailure[picture]) << picture;
  }
  for (int picture = 0; picture < 20; ++picture) {
    SCOPED_TRACE(picture);
    const std::string name = "p" + std::to_string(picture) + ".png";
    if (picture == 7) {
      EXPECT_EQ("Could not download \"" + server.url(name) + "\" (HTTP 404 Not Found)",
                results[picture].failure);
    } else if (picture == 3) {
      EXPECT_EQ("Could not download \"" + server.url(name) +
                    "\" (HTTP 500 Internal Server Error; tried 3 times)",
                results[picture].failure);
    } else {
      EXPECT_TRUE(results[picture].ok()) << results[picture].failure;
      EXPECT_EQ("bytes of " + name, readFile(dir / name));
    }
  }
  EXPECT_EQ(1, server.requestsFor("/p7.png")) << "a 404 is not tried again";
  // A server error counts as passing, so it gets two further attempts after the first.
  EXPECT_EQ(3, server.requestsFor("/p3.png"));
  // Eighteen good pictures and the 404 take one request each and the server error takes three: 18
  // + 1 + 3 = 22.
  EXPECT_EQ(22, server.requests());
  // One connection would mean one download at a time; more than eight, too many at once.
  EXPECT_GT(server.connections(), 1);
  EXPECT_LE(server.connections(), 8);
  EXPECT_TRUE(contains(progress.str(), ">> retrying \"" + server.url("p3.png") +
                                           "\" in 0.010 s (HTTP 500 Internal Server Error)\n"))
      << progress.str();
}

// libcurl on its own closes idle connections when the last download of a
// round ends alone; the client keeps them for the next round.
TEST(HttpClientTest, RoundsOfDownloadsReuseTheConnectionsOfTheRoundsBefore) {
  LatencyServer server(LatencyModel{milliseconds(5), milliseconds(5)});
  ScopedTempDir dir;
  HttpClient client(shortLimits());
  for (int round = 0; round < 3; ++round) {
    std::vector<DownloadRequest> requests;
    for (int page = 0; page < kParallelDownloads; ++page) {
      const std::string name = "r" + std::to_string(round) + "p" + std::to_string(page) + ".html";
      server.addFile("/" + name, name);
      requests.push_back({server.url(name), dir / name});
    }
    server.setExtraDelay("/r" + std::to_string(round) + "p0.html", milliseconds(100));
    for (const DownloadResult& result : client.downloadAll(requests)) {
      EXPECT_TRUE(result.ok()) << result.failure;
    }
  }
  EXPECT_EQ(3 * kParallelDownloads, server.requests());
  // The host gets more connections as they make it faster, never more than
  // eight; connections closed between rounds would be opened again in each.
  EXPECT_LE(server.connections(), kMostPerHost);
}

// Downloads begun go on until they are finished, up to limits.parallel at a
// time; the one waited for starts before those queued before it.
TEST(HttpClientTest, TheDownloadWaitedForStartsBeforeThoseQueued) {
  LatencyServer server;
  // Still under way when c is waited for.
  server.setExtraDelay("/a", milliseconds(300));
  ScopedTempDir dir;
  HttpLimits limits = shortLimits();
  limits.parallel = 1;
  HttpClient client(limits);
  std::vector<HttpClient::Ticket> tickets;
  for (const std::string name : {"a", "b", "c"}) {
    server.addFile("/" + name, "page " + name);
    tickets.push_back(client.begin({server.url(name), dir / name}));
  }
  client.advance();
  const DownloadResult c = client.finish(tickets[2]);
  EXPECT_TRUE(c.ok()) << c.failure;
  EXPECT_EQ("page c", readFile(dir / "c"));
  for (const HttpClient::Ticket ticket : {tickets[0], tickets[1]}) {
    const DownloadResult result = client.finish(ticket);
    EXPECT_TRUE(result.ok()) << result.failure;
  }
  EXPECT_EQ((std::vector<std::string>{"/a", "/c", "/b"}), server.requestedPaths())
      << "a started before c was waited for, then one at a time";
  EXPECT_EQ("page b", readFile(dir / "b"));
}

// A download goes on to its end while the caller calls nothing that waits
// for it (it works on a page): peek then finds it ended.
TEST(HttpClientTest, ADownloadEndsWhileTheCallerDoesOtherWork) {
  LatencyServer server({.perResponse = milliseconds(50)});
  server.addFile("/a", "page a");
  ScopedTempDir dir;
  HttpClient client(shortLimits());
  const HttpClient::Ticket ticket = client.begin({server.url("a"), dir / "a"});
  ASSERT_TRUE(waitFor([&] { return client.peek(ticket) != nullptr; }));
  EXPECT_TRUE(client.peek(ticket)->ok());
  EXPECT_EQ("page a", readFile(dir / "a"));
  EXPECT_TRUE(client.finish(ticket).ok());
  EXPECT_EQ(1, server.requests());
}

// A download the caller never finishes ends with the client and leaves no file.
TEST(HttpClientTest, ADownloadLeftUnfinishedLeavesNoFile) {
  LatencyServer server;
  server.setBehaviour("/slow.html", Behaviour::kStall);
  ScopedTempDir dir;
  HttpLimits oneAtATime = shortLimits();
  oneAtATime.parallel = 1;
  {
    HttpClient client(oneAtATime);
    client.begin({server.url("slow.html"), dir / "slow.html"});
    // Queued behind it, with its file made ahead of its start.
    client.begin({server.url("slow.html"), dir / "queued.html"});
    client.advance();
    EXPECT_TRUE(exists(dir / "slow.html")) << "begun at once";
  }
  EXPECT_FALSE(exists(dir / "slow.html"));
  EXPECT_FALSE(exists(dir / "queued.html"));
}

}  // namespace
}  // namespace pagequilt::test
