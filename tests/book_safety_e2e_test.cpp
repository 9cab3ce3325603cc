// Book mode on pages and servers written to abuse it: what a remote page may
// reach, what the book may hold, and how far a page can push the tool.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/latency_server.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace pagequilt::test {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every file below the directory, read whole, one after the other.
std::string allBytesBelow(const std::string& directory) {
  std::string bytes;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    bytes += read.str();
  }
  return bytes;
}

// A page from the web names a local file every way a page can name a
// resource; no run copies or embeds it, each is reported once, and the run
// goes on.
TEST(BookSafetyTest, ARemotePageNeverReachesLocalFiles) {
  ScopedTempDir dir;
  const std::string secret = dir / "secret.css";
  writeFile(secret, "SECRET-BYTES{}");
  const std::string uri = "file://" + secret;
  LatencyServer server;
  server.addFile("/style.css", "@import \"" + uri + "\"; a{background:url(" + uri + ")}",
                 "text/css");
  server.addFile("/p1.html",
                 "<html><head><link rel=stylesheet href=\"" + uri +
                     "\"><link rel=stylesheet href=style.css>"
                     "<style>b{background:url('" +
                     uri +
                     "')}</style></head><body><h1>One</h1>"
                     "<img src=\"" +
                     uri + "\"><img srcset=\"" + uri +
                     " 2x, pic.png 1x\" src=pic.png>"
                     "<iframe src=\"FILE:" +
                     secret + "\"></iframe><object data=\"file:" + secret +
                     "\"></object><video poster=\"file://localhost" + secret +
                     "\"></video>"
                     "<a rel=next href=p2.html>Next</a></body></html>",
                 "text/html");
  server.addFile("/p2.html",
                 "<html><head><base href=\"file://" + dir.path() +
                     "/\"></head><body><h1>Two</h1>"
                     "<img src=\"secret.css\"></body></html>",
                 "text/html");
  server.addFile("/pic.png", "PNG-BYTES", "image/png");
  for (const std::vector<std::string>& options : {std::vector<std::string>{"--book"},
                                                  {"--book", "-p"},
                                                  {"--single-file"},
                                                  {"--single-file", "-a"}}) {
    SCOPED_TRACE(options.back());
    ScopedTempDir work;
    std::vector<std::string> arguments = options;
    arguments.push_back(server.url("p1.html"));
    const ToolRun run = runTool(work.path(), arguments);
    EXPECT_EQ(0, run.exitStatus) << run.out << run.err;
    const std::string book = allBytesBelow(work / "out");
    EXPECT_FALSE(contains(book, "SECRET-BYTES"));
    EXPECT_FALSE(contains(book, "U0VDUkVULUJZVEVT")) << "embedded as base64";
    EXPECT_FALSE(contains(book, secret)) << "pointed at";
    EXPECT_TRUE(contains(book, "Two"));
    for (const std::string& refused : {uri, "file:" + secret}) {
      const std::string message = "ERROR: \"" + refused +
                                  "\" is not a web address; a remote page may not refer to local "
                                  "files. Skipping this one.\n";
      const std::size_t first = run.err.find(message);
      EXPECT_NE(std::string::npos, first) << run.err;
      EXPECT_EQ(std::string::npos, run.err.find(message, first + 1)) << "reported once";
    }
  }
}

// A local page may still show local pictures.
TEST(BookSafetyTest, ALocalPageKeepsItsLocalPictures) {
  ScopedTempDir dir;
  writeFile(dir / "site/pic.png", "PNG-BYTES");
  writeFile(dir / "site/index.html",
            "<h1>One</h1><img src=\"file://" + dir.path() + "/site/pic.png\">");
  writeFile(dir / "work/.keep", "");
  const ToolRun run = runTool(dir / "work", {"--book", "-p", dir / "site/index.html"});
  EXPECT_EQ(0, run.exitStatus) << run.err;
  EXPECT_EQ("PNG-BYTES", readFile(dir / "work/out/pictures/pic.png"));
}

}  // namespace
}  // namespace pagequilt::test
