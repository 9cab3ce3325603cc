// Pictures gathered end to end with -p: local chains copy them, remote chains
// and chains that turn remote download them with the real wget; and a fake
// wget on PATH that shows the argument vectors the shell hands it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "core/command.h"
#include "fetch/wget.h"
#include "pictures/picture_gather.h"
#include "support/fake_program.h"
#include "support/http_server.h"
#include "support/messages.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace pagequilt::test {
namespace {

namespace fs = std::filesystem;

std::string page(const std::string& body, const std::string& nextTarget) {
  std::string foot = nextTarget.empty() ? "" : "<a href=\"" + nextTarget + "\">next</a>";
  return "<body><img src=\"nav/logo.png\"><hr>" + body + "<hr>" + foot + "</body>";
}

const std::string kBinary("\x89PNG\r\n\x1a\n\0\xff\r\x00 end", 17);

TEST(PicturesEndToEnd, LocalChainCopiesEveryPictureByteForByte) {
  ScopedTempDir dir;
  writeFile(dir / "docs/img/a.png", kBinary);
  writeFile(dir / "docs/img/empty.gif", "");
  writeFile(dir / "docs/p1.html",
            page("<IMG SRC=\"img/a.png\"> and <img alt=\"e\" src=\"img/empty.gif\">", "p2.html"));
  writeFile(dir / "docs/p2.html",
            page("again <img src=\"img/a.png\"> and <img src=\"gone.png\">", ""));
  ToolRun run = runTool(dir.path(), {"-p", "docs/p1.html"});
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_TRUE(contains(run.out, ">> getting pictures...\n\n>> Merged 2 files.\n")) << run.out;
  EXPECT_EQ(pictureNotFound("docs/gone.png"), run.err);
  EXPECT_EQ(kBinary, readFile(dir / "out/pictures/a.png"));
  EXPECT_EQ("", readFile(dir / "out/pictures/empty.gif"));
  EXPECT_FALSE(exists(dir / "out/pictures/gone.png"));
  EXPECT_FALSE(exists(dir / "out/pictures/logo.png"));  // navigation pictures stay out
  const std::string document = readFile(dir / "out/out.html");
  EXPECT_TRUE(contains(document,
                       "<IMG SRC=\"pictures/a.png\"> and <img alt=\"e\" "
                       "src=\"pictures/empty.gif\">"));
  EXPECT_TRUE(contains(document,
                       "again <img src=\"pictures/a.png\"> and "
                       "<img src=\"pictures/gone.png\">"));
}

TEST(PicturesEndToEnd, RemoteChainDownloadsPicturesAndReportsTheOneThatFails) {
  ScopedTempDir site;
  writeFile(site / "m/img/a.png", kBinary);
  writeFile(site / "shared/b.gif", "GIF89a");
  writeFile(site / "m/ch/p1.html",
            page("<img src=\"../img/a.png\"><img src=\"../../shared/b.gif\">", "p2.html"));
  writeFile(site / "m/ch/p2.html", page("<img src=\"missing.png\">", ""));
  HttpServer server(site.path());
  ScopedTempDir dir;
  ToolRun run = runTool(dir.path(), {"-p", server.url("m/ch/p1.html")});
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ(pictureNotFound(server.url("m/ch/missing.png")), run.err);
  EXPECT_EQ(kBinary, readFile(dir / "out/pictures/a.png"));
  EXPECT_EQ("GIF89a", readFile(dir / "out/pictures/b.gif"));
  EXPECT_FALSE(exists(dir / "tmp"));
}

TEST(PicturesEndToEnd, RunThatTurnsRemoteGathersEveryPictureWithWget) {
  ScopedTempDir site;
  writeFile(site / "shared.png", "served bytes");
  writeFile(site / "r/remote.png", "remote bytes");
  writeFile(site / "r/p2.html", page("<img src=\"remote.png\">", ""));
  HttpServer server(site.path());
  // The local picture's path doubles as a URL of the test server without its
  // scheme, which wget completes with "http://": the copy that arrives shows
  // which way it was gathered.
  const std::string localPicture = "127.0.0.1:" + std::to_string(server.port()) + "/shared.png";
  ScopedTempDir dir;
  writeFile(dir / localPicture, "local bytes");
  writeFile(dir / "p1.html", page("<img src=\"" + localPicture + "\">", server.url("r/p2.html")));
  ToolRun run = runTool(dir.path(), {"-p", "p1.html"});
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ("", run.err);
  EXPECT_EQ("served bytes", readFile(dir / "out/pictures/shared.png"));
  EXPECT_EQ("remote bytes", readFile(dir / "out/pictures/remote.png"));
  // The page, then the two pictures, downloaded side by side in any order.
  std::vector<std::string> requested = server.requestedPaths();
  ASSERT_EQ(3u, requested.size());
  std::sort(requested.begin() + 1, requested.end());
  EXPECT_EQ((std::vector<std::string>{"/r/p2.html", "/r/remote.png", "/shared.png"}), requested);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A wget that writes each argument vector as one line of [argument] items and
// fails for any reference that holds "missing". Each line is written in one
// append, so that copies running side by side do not mix their lines.
constexpr char kRecordingWget[] = R"(line=$(printf '[%s]' "$@")
printf '%s\n' "$line" >> "$log"
case "$*" in *missing*) exit 4;; esac
)";

// Gathers pictures in-process, in a working directory holding "out", with the
// fake wget first on PATH and the real shell between them.
class FakeWgetTest : public ::testing::Test {
 protected:
  FakeWgetTest() : cwd_(dir_.path()), path_(dir_ / "bin") {
    fs::create_directory("out");
    writeScript(dir_ / "bin/wget", "log='" + log() + "'\n" + kRecordingWget);
  }
  std::string log() const { return dir_ / "wget.log"; }

  ScopedTempDir dir_;
  ScopedWorkingDir cwd_;
  ScopedPathPrefix path_;
};

TEST_F(FakeWgetTest, RemoteReferencesArriveAsOneUnchangedArgument) {
  const std::string hostile =
      "http://127.0.0.1/a b/it's \"q\" $(touch pwned); touch pwned2 `touch pwned3`.gif";
  MergeState state;
  state.remoteMode = true;
  state.pictureRefs = {hostile,
                       "-O evil",
                       "docs/local.gif",
                       "http://127.0.0.1/missing.gif",
                       "http://127.0.0.1/p.gif",
                       "http://127.0.0.1/p.gif"};
  ShellCommandRunner shell;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  gatherPictures(state, Wget(shell, " -q --tries=1"));
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string out = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(">> getting pictures...\n", out);
  EXPECT_EQ(pictureNotFound("http://127.0.0.1/missing.gif"), err);
  // The downloads run side by side, so the lines arrive in any order; the
  // order of the commands is checked with a recording runner
  // (PictureGatherTest), and the repeated p.gif is fetched once.
  const std::string options = "[-Pout/pictures][-q][--tries=1]";
  std::vector<std::string> expected = {
      options + "[" + hostile + "]",        options + "[--][-O evil]",
      options + "[docs/local.gif]",         options + "[http://127.0.0.1/missing.gif]",
      options + "[http://127.0.0.1/p.gif]",
  };
  std::vector<std::string> logged = linesOf(readFile(log()));
  std::sort(expected.begin(), expected.end());
  std::sort(logged.begin(), logged.end());
  EXPECT_EQ(expected, logged);
  for (const char* planted : {"pwned", "pwned2", "pwned3", "out/pictures/pwned"}) {
    EXPECT_FALSE(exists(planted)) << planted;
  }
  EXPECT_TRUE(fs::is_directory("out/pictures"));
}

}  // namespace
}  // namespace pagequilt::test
