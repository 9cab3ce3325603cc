// Pictures gathered end to end with -p: local chains copy them, remote chains
// and chains that turn remote download them with the real wget.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/http_server.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace pagequilt::testing {
namespace {

namespace fs = std::filesystem;

std::string page(const std::string& body, const std::string& nextTarget) {
  std::string foot = nextTarget.empty() ? "" : "<a href=\"" + nextTarget + "\">next</a>";
  return "<body><img src=\"nav/logo.png\"><hr>" + body + "<hr>" + foot + "</body>";
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string missingMessage(const std::string& reference) {
  return "ERROR: Seems like the picture \"" + reference + "\" was not found. Skipping this one.\n";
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
  EXPECT_EQ(missingMessage("docs/gone.png"), run.err);
  EXPECT_EQ(kBinary, readFile(dir / "out/pictures/a.png"));
  EXPECT_EQ("", readFile(dir / "out/pictures/empty.gif"));
  EXPECT_FALSE(exists(dir / "out/pictures/gone.png"));
  EXPECT_FALSE(exists(dir / "out/pictures/logo.png"));  // navigation pictures stay out
  const std::string document = readFile(dir / "out/out.html");
  EXPECT_TRUE(contains(document, "<IMG SRC=\"pictures/a.png\"> and <img alt=\"e\" "
                                 "src=\"pictures/empty.gif\">"));
  EXPECT_TRUE(contains(document, "again <img src=\"pictures/a.png\"> and "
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
  EXPECT_EQ(missingMessage(server.url("m/ch/missing.png")), run.err);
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
  EXPECT_EQ((std::vector<std::string>{"/r/p2.html", "/shared.png", "/r/remote.png"}),
            server.requestedPaths());
}

}  // namespace
}  // namespace pagequilt::testing
