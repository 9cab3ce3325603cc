// Page retrieval against the real wget and a web server on 127.0.0.1: chains
// resolved and read in-process, single pages through the built binary, and a
// fake wget that shows the exact argument vector.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/command.h"
#include "fetch/page_source.h"
#include "fetch/wget.h"
#include "support/fake_program.h"
#include "support/http_server.h"
#include "support/messages.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace pagequilt::test {
namespace {

// A page the merge accepts as the last of its chain.
std::string lastPage(const std::string& word) {
  return "<html><body>nav<hr>" + word + "<hr>nav</body></html>\n";
}

std::vector<std::string> filesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Walks a chain of references in-process, as the page loop does, inside a
// fresh working directory, against a server on a second fresh directory.
class RemoteChain : public ::testing::Test {
 protected:
  // Resolves the reference and reads the page: its text, or what failed.
  std::string fetch(const std::string& reference) {
    state.pageRef = reference;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    bool resolved = resolvePage(state, wget);
    std::optional<std::string> text;
    if (resolved) text = readWholeFile(state.pageRef);
    echo = ::testing::internal::GetCapturedStdout();
    errors = ::testing::internal::GetCapturedStderr();
    if (!resolved) return "<download failed>";
    return text.value_or("<could not open>");
  }

  ScopedTempDir site;
  ScopedTempDir work;
  HttpServer server{site.path()};
  ScopedWorkingDir inside{work.path()};
  MergeState state;
  ShellCommandRunner shell;
  Wget wget{shell, " -q"};
  std::string echo;
  std::string errors;
};

TEST_F(RemoteChain, RelativeReferencesWalkTheBaseUrl) {
  for (const char* page :
       {"a/b/p1.html", "a/b/p2.html", "a/c.html", "a/b/x/deep.html", "a/f.html", "e.html"}) {
    writeFile(site / page, std::string("page ") + page);
  }
  const std::string host = "http://127.0.0.1:" + std::to_string(server.port());
  struct Step {
    std::string reference;
    std::string page;
    std::string base;
  };
  const Step steps[] = {
      {server.url("a/b/p1.html"), "a/b/p1.html", host + "/a/b"},
      {"p2.html", "a/b/p2.html", host + "/a/b"},
      {"../c.html", "a/c.html", host + "/a"},
      {"b/x/deep.html", "a/b/x/deep.html", host + "/a/b/x"},
      {"../../f.html", "a/f.html", host + "/a"},
      {"../e.html", "e.html", host},
  };
  std::vector<std::string> expectedRequests;
  for (const Step& step : steps) {
    const std::string name = std::filesystem::path(step.page).filename().string();
    EXPECT_EQ("page " + step.page, fetch(step.reference)) << step.reference;
    EXPECT_EQ("tmp/" + name + "\n", echo);
    EXPECT_EQ("tmp/" + name, state.pageRef);
    EXPECT_EQ(step.base, state.baseLocation);
    EXPECT_EQ(name, state.pageName);
    EXPECT_TRUE(state.remoteMode);
    expectedRequests.push_back("/" + step.page);
  }
  EXPECT_EQ(expectedRequests, server.requestedPaths());
}

TEST_F(RemoteChain, LocalStartTurnsRemoteAtAnAbsoluteLinkAndFollowsItsHost) {
  writeFile(work / "docs/p1.html", "local");
  writeFile(site / "a/p2.html", "first server");
  ScopedTempDir otherSite;
  writeFile(otherSite / "x/y/p3.html", "second server");
  writeFile(otherSite / "x/p4.html", "second server again");
  HttpServer other(otherSite.path());

  EXPECT_EQ("local", fetch("docs/p1.html"));
  EXPECT_FALSE(state.remoteMode);
  EXPECT_EQ("first server", fetch(server.url("a/p2.html")));
  EXPECT_EQ(server.url("a"), state.baseLocation);
  EXPECT_EQ("second server", fetch(other.url("x/y/p3.html")));
  EXPECT_EQ(other.url("x/y"), state.baseLocation);
  EXPECT_EQ("second server again", fetch("../p4.html"));
  EXPECT_EQ(other.url("x"), state.baseLocation);
  EXPECT_EQ((std::vector<std::string>{"/x/y/p3.html", "/x/p4.html"}), other.requestedPaths());
}

TEST_F(RemoteChain, MissingPageIsAFailedDownload) {
  writeFile(site / "a/p1.html", "one");
  EXPECT_EQ("one", fetch(server.url("a/p1.html")));
  EXPECT_EQ("<download failed>", fetch("missing.html"));
  EXPECT_EQ("", echo);
  EXPECT_EQ(kDownloadFailed, errors);
  EXPECT_EQ((std::vector<std::string>{"/a/p1.html", "/a/missing.html"}), server.requestedPaths());
}

// wget keeps an existing file and saves the new page as index.html.1; the
// earlier download must go first or the chain would read a/index.html forever.
TEST_F(RemoteChain, PagesOfOneNameInDifferentDirectoriesAreEachReadFresh) {
  writeFile(site / "a/index.html", "page a");
  writeFile(site / "b/index.html", "page b");
  EXPECT_EQ("page a", fetch(server.url("a/index.html")));
  EXPECT_EQ("page b", fetch("../b/index.html"));
  EXPECT_EQ("page a", fetch("../a/index.html"));
  EXPECT_EQ("tmp/index.html\n", echo);
  EXPECT_EQ(std::vector<std::string>{"index.html"}, filesIn(work / "tmp"));
}

TEST(FetchEndToEnd, LocalPageIsEchoedAfterTheStartMessages) {
  ScopedTempDir work;
  writeFile(work / "docs/p1.html", lastPage("one"));
  ToolRun run = runTool(work.path(), {"docs/p1.html"});
  EXPECT_EQ(0, run.exitStatus) << run.err;
  EXPECT_NE(std::string::npos, run.out.find(">> getting html files...\ndocs/p1.html\n")) << run.out;
  EXPECT_FALSE(exists(work / "tmp"));
}

TEST(FetchEndToEnd, RemotePageIsDownloadedIntoTmpAndEchoed) {
  ScopedTempDir site, work;
  writeFile(site / "a/p1.html", lastPage("remote"));
  HttpServer server(site.path());
  ToolRun run = runTool(work.path(), {server.url("a/p1.html")});
  EXPECT_EQ(0, run.exitStatus) << run.err;
  EXPECT_NE(std::string::npos, run.out.find(">> getting html files...\ntmp/p1.html\n")) << run.out;
  EXPECT_NE(std::string::npos, readFile(work / "out/out.html").find("remote"));
  EXPECT_EQ(std::vector<std::string>{"/a/p1.html"}, server.requestedPaths());
}

// Each of these ends the run with status 1 at its first page, leaving "tmp".
TEST(FetchEndToEnd, FatalFirstPages) {
  ScopedTempDir site;
  writeFile(site / "p.html", lastPage("p"));
  HttpServer server(site.path());
  const std::string capitalUrl = "HTTP://127.0.0.1:" + std::to_string(server.port()) + "/p.html";
  struct Case {
    std::string reference;
    std::string echo;  // empty when nothing is echoed
    std::string error;
  };
  const Case cases[] = {
      {"missing.html", "missing.html\n", couldNotOpen("missing.html")},
      {"adir", "adir\n", couldNotOpen("adir")},
      {"docs/adir", "docs/adir\n", couldNotOpen("docs/adir")},
      // Too short to be a URL: a local name.
      {"http://", "http://\n", couldNotOpen("http://")},
      // The scheme is compared case-sensitively: a local name.
      {capitalUrl, capitalUrl + "\n", couldNotOpen(capitalUrl)},
      {server.url("missing.html"), "", kDownloadFailed},
      // The server sends p.html, but the URL's last "/" leaves no name: the
      // path is the temporary directory itself.
      {server.url("p.html?to=/"), "tmp/\n", couldNotOpen("tmp/")},
  };
  for (const Case& c : cases) {
    ScopedTempDir work;
    std::filesystem::create_directories(work / "adir");
    std::filesystem::create_directories(work / "docs/adir");
    ToolRun run = runTool(work.path(), {c.reference});
    EXPECT_EQ(1, run.exitStatus) << c.reference;
    EXPECT_EQ(c.error, run.err) << c.reference;
    EXPECT_NE(std::string::npos, run.out.find(">> getting html files...\n" + c.echo)) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find(">> Merged")) << c.reference;
    EXPECT_TRUE(exists(work / "tmp")) << c.reference;
    EXPECT_EQ("", readFile(work / "out/out.html")) << c.reference;
  }
  EXPECT_EQ((std::vector<std::string>{"/missing.html", "/p.html?to=/"}), server.requestedPaths());
}

// A fake wget first on PATH records its argument vector, NUL-separated.
TEST(FetchEndToEnd, UrlReachesWgetAsOneUnchangedArgument) {
  const std::string urls[] = {
      "http://127.0.0.1:1/a b'c\";$(touch pwned)|x&y.html",
      "http://127.0.0.1:1/`touch pwned`\n touch pwned; > pwned \\ $HOME '' \"\".html",
  };
  for (const std::string& url : urls) {
    ScopedTempDir work, fake;
    writeScript(fake / "wget", "printf '%s\\0' \"$@\" > '" + fake / "arguments" + "'\n");
    ToolRun run = runTool(work.path(), {"-a--tries=1  -nv", url}, {.pathPrefix = fake.path()});

    std::string expected;
    for (const std::string& argument : {std::string("-Ptmp"), std::string("--tries=1"),
                                        std::string("-nv"), std::string("-q"), url}) {
      expected += argument + '\0';
    }
    EXPECT_EQ(expected, readFile(fake / "arguments")) << url;
    EXPECT_FALSE(exists(work / "pwned")) << url;
    EXPECT_FALSE(exists(work / "tmp/pwned")) << url;
    EXPECT_FALSE(exists(fake / "pwned")) << url;
    // The fake saved nothing, so the page cannot be opened.
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_EQ(0u, run.err.find("ERROR: Could not open file \"tmp/")) << run.err;
  }
}

}  // namespace
}  // namespace pagequilt::test
