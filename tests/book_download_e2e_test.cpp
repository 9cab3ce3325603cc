// Book mode's downloads against a server on 127.0.0.1 that models a network
// and its failures: one connection for the whole chain, the same book as
// with wget, each resource once and several at a time, and a page that
// cannot be had ending the book with its reason and without a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/book_run.h"
#include "book/order/page_fetch.h"
#include "fetch/http_client.h"
#include "support/html_probe.h"
#include "support/latency_server.h"
#include "support/messages.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace pagequilt::test {
namespace {

using std::chrono::milliseconds;

std::string page(const std::string& body, int number, int count) {
  const std::string next =
      number < count ? "<a rel=\"next\" href=\"p" + std::to_string(number + 1) + ".html\">N</a>"
                     : "";
  return "<!DOCTYPE html><html><head><title>Page " + std::to_string(number) +
         "</title></head><body><main>" + body + "</main>" + next + "</body></html>";
}

// Pages "/b/p1.html" ... "/b/pN.html", each naming the next one.
void addChain(LatencyServer& server, int count, const std::string& body = "") {
  for (int number = 1; number <= count; ++number) {
    server.addFile("/b/p" + std::to_string(number) + ".html",
                   page("<p>text " + std::to_string(number) + "</p>" + body, number, count));
  }
}

std::size_t sections(const std::string& book) { return pageSections(HtmlDocument(book)).size(); }

// The contents of the chain of addChain: "/b/index.html", which lists its pages.
void addContents(LatencyServer& server, int count) {
  std::string list;
  for (int number = 1; number <= count; ++number) {
    list += "<li><a href=\"p" + std::to_string(number) + ".html\">Page</a>";
  }
  server.addFile("/b/index.html",
                 "<!DOCTYPE html><html><head><title>Manual</title></head><body>"
                 "<ul class=\"toc\">" +
                     list + "</ul></body></html>");
}

TEST(BookDownloadTest, AChainOfTwentyPagesTakesOneConnectionAndGivesTheBookOfWget) {
  LatencyServer server(LatencyModel{milliseconds(2), milliseconds(2)});
  addChain(server, 20);
  ScopedTempDir curlWork;
  const ToolRun run = runTool(curlWork.path(), {"--book", server.url("b/p1.html")});
  ASSERT_EQ(0, run.exitStatus) << run.out << run.err;
  EXPECT_EQ("", run.err);
  EXPECT_TRUE(contains(run.out, ">> Merged 20 files.\n")) << run.out;
  EXPECT_EQ(1, server.connections());
  EXPECT_EQ(20, server.requests());
  EXPECT_FALSE(exists(curlWork / "tmp"));

  ScopedTempDir wgetWork;
  const ToolRun wget = runTool(wgetWork.path(), {"--book", "-a", server.url("b/p1.html")});
  ASSERT_EQ(0, wget.exitStatus) << wget.out << wget.err;
  EXPECT_EQ(40, server.requests());
  EXPECT_EQ(21, server.connections()) << "-a downloads with a wget for each page";
  EXPECT_EQ(run.out, wget.out);
  const std::string book = readFile(curlWork / "out/out.html");
  EXPECT_EQ(20u, sections(book));
  EXPECT_EQ(readFile(wgetWork / "out/out.html"), book);
}

TEST(BookDownloadTest, VerboseShowsEachDownload) {
  LatencyServer server;
  addChain(server, 2);
  ScopedTempDir work;
  const ToolRun run = runTool(work.path(), {"--book", "-v", server.url("b/p1.html")});
  ASSERT_EQ(0, run.exitStatus) << run.err;
  EXPECT_TRUE(contains(run.err, ">> downloaded \"" + server.url("b/p1.html") + "\" (HTTP 200 OK, "))
      << run.err;
  EXPECT_TRUE(contains(run.err, "new connection)\n>> downloaded \"" + server.url("b/p2.html")));
  EXPECT_TRUE(run.err.ends_with("connection reused)\n")) << run.err;
}

// Each picture shown many times over the pages is downloaded once, several
// at a time; the one that fails is reported once and the rest arrive.
TEST(BookDownloadTest, PicturesArriveOnceEachAndAFailingOneIsReportedOnce) {
  LatencyServer server(LatencyModel{milliseconds(5), milliseconds(5)});
  std::string shown;
  for (int picture = 0; picture < 12; ++picture) {
    const std::string name = "i" + std::to_string(picture) + ".png";
    if (picture != 5) server.addFile("/b/img/" + name, "bytes of " + name);
    for (int repeat = 0; repeat < 4; ++repeat) shown += "<img src=\"img/" + name + "\">";
  }
  addChain(server, 5, shown);
  ScopedTempDir work;
  const ToolRun run = runTool(work.path(), {"--book", "-p", server.url("b/p1.html")});
  EXPECT_EQ(0, run.exitStatus) << run.out << run.err;
  const std::string missing = pictureNotFound(server.url("b/img/i5.png"));
  EXPECT_EQ(missing, run.err);
  for (int picture = 0; picture < 12; ++picture) {
    SCOPED_TRACE(picture);
    const std::string name = "i" + std::to_string(picture) + ".png";
    EXPECT_EQ(1, server.requestsFor("/b/img/" + name));
    if (picture != 5) {
      EXPECT_EQ("bytes of " + name, readFile(work / ("out/pictures/" + name)));
    }
  }
  EXPECT_FALSE(exists(work / "out/pictures/i5.png"));
  EXPECT_EQ(5 + 12, server.requests());
  EXPECT_GT(server.connections(), 1) << "several pictures at a time";
  EXPECT_LE(server.connections(), 8);
  const std::string book = readFile(work / "out/out.html");
  EXPECT_TRUE(contains(book, "<img src=\"pictures/i0.png\">")) << book;
  EXPECT_TRUE(contains(book, "<img src=\"" + server.url("b/img/i5.png") + "\">"));
  EXPECT_FALSE(exists(work / "tmp"));
}

// The pages the contents lists are fetched ahead, several at a time, and
// still each once, over connections that stay open.
TEST(BookDownloadTest, AManualWithContentsIsFetchedAheadEachPageOnce) {
  LatencyServer server(LatencyModel{milliseconds(5), milliseconds(5)});
  addChain(server, 40);
  addContents(server, 40);
  ScopedTempDir work;
  const ToolRun run = runTool(work.path(), {"--book", server.url("b/index.html")});
  ASSERT_EQ(0, run.exitStatus) << run.out << run.err;
  EXPECT_EQ("", run.err);
  EXPECT_TRUE(contains(run.out, ">> Merged 41 pages; the contents lists 41, all merged.\n"))
      << run.out;
  std::vector<std::string> paths = server.requestedPaths();
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths.end(), std::adjacent_find(paths.begin(), paths.end())) << "a page fetched twice";
  EXPECT_EQ(41u, paths.size());
  EXPECT_GT(server.connections(), 1) << "several pages at a time";
  EXPECT_LE(server.connections(), 8) << "more than eight at a time, or connections not kept";
  EXPECT_EQ(41u, sections(readFile(work / "out/out.html")));
  EXPECT_FALSE(exists(work / "tmp"));
}

// A server that sends a page a byte at a time never stalls; --timeout ends it.
TEST(BookDownloadTest, APageSlowerThanTheTimeoutEndsTheBook) {
  LatencyServer server;
  addChain(server, 3);
  server.setDrip("/b/p2.html", milliseconds(200));
  ScopedTempDir work;
  const ToolRun run = runTool(work.path(), {"--book", "--timeout=1", server.url("b/p1.html")});
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ("ERROR: Could not download \"" + server.url("b/p2.html") +
                "\" (Timeout was reached: not complete within 1 s); the book goes on without "
                "it.\n",
            run.err);
  EXPECT_EQ(1u, sections(readFile(work / "out/out.html")));
}

// "/manual" redirected to "/manual/", or a page moved to another server: its
// links are relative to where it was found, and its next page there is followed.
// A page is read where redirects led, and belongs to the host it was found
// on: a next page that redirects to another host ends the chain.
TEST(BookDownloadTest, ARedirectedPageIsReadWhereItWasFound) {
  LatencyServer server;
  LatencyServer moved;
  server.setRedirect("/m", server.url("m/"));
  server.addFile("/m/", page("<p>index</p>", 1, 2));
  server.addFile("/m/p2.html",
                 "<html><body><p>second</p><a rel=next href=\"../jump\">N</a></body></html>");
  server.setRedirect("/jump", server.url("x/p3.html"));
  server.addFile("/x/p3.html", page("<p>third</p>", 3, 4));
  server.addFile("/x/p4.html",
                 "<html><body><p>fourth</p><a rel=next href=\"../away\">N</a></body></html>");
  server.setRedirect("/away", moved.url("y.html"));
  moved.addFile("/y.html", "<html><body><p>elsewhere</p></body></html>");
  ScopedTempDir work;
  const ToolRun run = runTool(work.path(), {"--book", server.url("m")});
  EXPECT_EQ(0, run.exitStatus) << run.out << run.err;
  EXPECT_EQ("", run.err);
  EXPECT_TRUE(contains(run.out, ">> The next page \"" + moved.url("y.html") +
                                    "\" is on another host; the chain ends here.\n"))
      << run.out;
  const std::string book = readFile(work / "out/out.html");
  EXPECT_EQ(4u, sections(book));
  for (const char* text : {"index", "second", "third", "fourth"}) {
    EXPECT_TRUE(contains(book, std::string("<p>") + text + "</p>")) << text;
  }
  EXPECT_FALSE(contains(book, "elsewhere"));
}

TEST(BookDownloadTest, ARedirectedStylesheetBringsWhatItRefersToWhereItWasFound) {
  LatencyServer server;
  server.addFile("/b/p1.html",
                 "<html><head><link rel=stylesheet href=\"main.css\"></head><body>x</body></html>");
  server.setRedirect("/b/main.css", server.url("static/v2/main.css"));
  server.addFile("/static/v2/main.css", "body{background:url(bg.png)}");
  server.addFile("/static/v2/bg.png", "bytes of bg");
  ScopedTempDir work;
  const ToolRun run = runTool(work.path(), {"--book", "-p", server.url("b/p1.html")});
  EXPECT_EQ(0, run.exitStatus) << run.out << run.err;
  EXPECT_EQ("", run.err);
  EXPECT_EQ("body{background:url(\"bg.png\")}", readFile(work / "out/pictures/main.css"));
  EXPECT_EQ("bytes of bg", readFile(work / "out/pictures/bg.png"));
}

// std::cout and std::cerr written into strings while a run lasts.
class CapturedOutput {
 public:
  CapturedOutput()
      : out_(std::cout.rdbuf(outText_.rdbuf())), err_(std::cerr.rdbuf(errText_.rdbuf())) {}
  ~CapturedOutput() {
    std::cout.rdbuf(out_);
    std::cerr.rdbuf(err_);
  }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;
  std::string out() const { return outText_.str(); }
  std::string err() const { return errText_.str(); }

 private:
  std::ostringstream outText_;
  std::ostringstream errText_;
  std::streambuf* out_;
  std::streambuf* err_;
};

struct FailureCase {
  const char* what;
  Behaviour behaviour;
  const char* reason;
  int requests;  // of the failing page, retries included
};

// The tool's own timeouts and cap are a minute and a GiB; the same run with
// the client given short ones shows each failure in a second or less.
TEST(BookDownloadTest, APageThatCannotBeHadEndsTheBookWithItsReason) {
  const FailureCase cases[] = {
      {"not found", Behaviour::kNotFound, "HTTP 404 Not Found", 1},
      {"a server error, tried again", Behaviour::kServerError,
       "HTTP 500 Internal Server Error; tried 3 times", 3},
      {"a stall", Behaviour::kStall, "Timeout was reached: no data for 1 s", 1},
      // libcurl itself sends the request once more when a reused connection dies unanswered.
      {"a reset, tried again", Behaviour::kReset,
       "Failure when receiving data from the peer: Connection reset by peer; tried 3 times", 4},
      {"a redirect loop", Behaviour::kRedirectLoop, "more than 10 redirects", 11},
      {"an endless body", Behaviour::kEndlessBody, "larger than 1 MiB", 1},
  };
  HttpLimits limits;
  limits.stallTimeout = std::chrono::seconds(1);
  limits.retryPause = milliseconds(10);
  limits.maxBytes = 1 << 20;
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    LatencyServer server;
    addChain(server, 3);
    server.setBehaviour("/b/p3.html", c.behaviour);
    ScopedTempDir work;
    int status = -1;
    std::string out;
    std::string err;
    {
      ScopedWorkingDir inWork(work.path());
      CapturedOutput output;
      HttpClient client(limits);
      book::CurlPageFetcher fetcher("tmp", client);
      RunSettings settings;
      settings.book = true;
      status = runBook(settings, server.url("b/p1.html"), fetcher);
      out = output.out();
      err = output.err();
    }
    EXPECT_EQ(1, status);
    EXPECT_EQ("ERROR: Could not download \"" + server.url("b/p3.html") + "\" (" + c.reason +
                  "); the book goes on without it.\n",
              err);
    EXPECT_TRUE(contains(out, ">> Merged 2 files.\n")) << out;
    EXPECT_EQ(c.requests, server.requestsFor("/b/p3.html"));
    const std::string book = readFile(work / "out/out.html");
    EXPECT_EQ(2u, sections(book));
    EXPECT_TRUE(book.ends_with("</body>\n</html>\n"));
    EXPECT_FALSE(exists(work / "tmp"));
  }
}

// Pages held in memory, and what the run asked of it, in order: "fetch s1",
// "expect s2 s3".
class RecordingFetcher : public book::PageFetcher {
 public:
  explicit RecordingFetcher(std::map<std::string, std::string> pages) : pages_(std::move(pages)) {}
  book::FetchResult fetch(const book::PageAddress& address) override {
    const std::string& uri = address.uri();
    calls_.push_back("fetch " + nameOf(uri));
    const auto page = pages_.find(uri);
    if (page == pages_.end()) return book::FetchFailure{"no page at " + uri};
    return page->second;
  }
  void expect(const std::vector<book::PageAddress>& addresses) override {
    std::string call = "expect";
    for (const book::PageAddress& address : addresses) call += " " + nameOf(address.uri());
    calls_.push_back(call);
  }
  const std::vector<std::string>& calls() const { return calls_; }

 private:
  static std::string nameOf(const std::string& uri) { return uri.substr(uri.rfind('/') + 1); }
  std::map<std::string, std::string> pages_;
  std::vector<std::string> calls_;
};

// As soon as a page has named the next one, the fetcher is told to expect it
// and, after it, as many of the pages the contents lists next as it downloads
// at a time (8), so that they arrive while the page is written.
TEST(BookDownloadTest, TheNextPageAndThoseTheContentsListsAfterItAreExpectedFirst) {
  const std::string base = "http://127.0.0.1:9/m/";
  std::map<std::string, std::string> pages;
  std::string list = "<ul class=\"toc\">";
  for (int number = 1; number <= 10; ++number) {
    const std::string name = "s" + std::to_string(number);
    list += "<li><a href=\"" + name + "\">" + name + "</a>";
    pages[base + name] = "<p>text of " + name;
  }
  pages[base + "index"] = list + "</ul>";
  ScopedTempDir work;
  RecordingFetcher fetcher(pages);
  {
    ScopedWorkingDir inWork(work.path());
    CapturedOutput output;
    RunSettings settings;
    settings.book = true;
    ASSERT_EQ(0, runBook(settings, base + "index", fetcher)) << output.out() << output.err();
  }
  const std::vector<std::string> expected = {
      "fetch index", "expect s1 s2 s3 s4 s5 s6 s7 s8",
      "fetch s1",    "expect s2 s3 s4 s5 s6 s7 s8 s9",
      "fetch s2",    "expect s3 s4 s5 s6 s7 s8 s9 s10",
      "fetch s3",    "expect s4 s5 s6 s7 s8 s9 s10",
      "fetch s4",    "expect s5 s6 s7 s8 s9 s10",
      "fetch s5",    "expect s6 s7 s8 s9 s10",
      "fetch s6",    "expect s7 s8 s9 s10",
      "fetch s7",    "expect s8 s9 s10",
      "fetch s8",    "expect s9 s10",
      "fetch s9",    "expect s10",
      "fetch s10",
  };
  EXPECT_EQ(expected, fetcher.calls());
}

}  // namespace
}  // namespace pagequilt::test
