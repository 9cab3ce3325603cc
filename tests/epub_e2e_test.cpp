// E-books of the manuals that real documentation generators build during
// the test build (PAGEQUILT_MANUALS_DIR, PAGEQUILT_DOCBOOK_HTML): each
// manual's --epub book, from local files, over libcurl and over wget from a
// web server on 127.0.0.1, is judged by epubcheck, the reference validator,
// which must report nothing at all; the container holds one content
// document per merged page; and headless Chromium shows a content document
// with its text and pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/epubcheck.h"
#include "support/http_server.h"
#include "support/manual_case.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace pagequilt::test {
namespace {

const std::string kManualsDir = PAGEQUILT_MANUALS_DIR;

// The names of the container's entries.
std::string entriesOf(const std::string& book) { return outputOf("unzip -Z1 '" + book + "'"); }

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

using EpubCase = ManualCase;

class EpubTest : public ::testing::TestWithParam<EpubCase> {};

TEST_P(EpubTest, EpubcheckFindsNothingAndEveryPageHasItsDocument) {
  if (!epubcheckInstalled())
    GTEST_SKIP() << "epubcheck is not installed (apt-get install epubcheck)";
  const EpubCase& c = GetParam();
  ScopedTempDir dir;
  std::unique_ptr<HttpServer> server;
  std::string start = manualDirectory(c) + "/index.html";
  if (c.remote) {
    server = std::make_unique<HttpServer>(manualDirectory(c));
    start = server->url("index.html");
  }
  std::vector<std::string> arguments = {"--epub"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  arguments.push_back(start);
  const ToolRun run = runTool(dir.path(), arguments);
  ASSERT_EQ(0, run.exitStatus) << run.out << run.err;
  const std::string book = dir / "out/out.epub";
  // The sanitizer build writes the same e-book byte for byte; it runs the
  // tool on every manual and leaves the validator, half a minute of Java a
  // book, to the other build.
  if (!kSanitized) {
    EXPECT_EQ("", epubcheckFaults(book));
  }
  const std::string entries = entriesOf(book);
  EXPECT_TRUE(entries.starts_with("mimetype\n")) << entries;
  const std::size_t merged = std::stoul(run.out.substr(run.out.find(">> Merged ") + 10));
  char last[32];
  std::snprintf(last, sizeof last, "OEBPS/ch%04zu.xhtml\n", merged);
  EXPECT_NE(std::string::npos, entries.find(last)) << entries;
  std::snprintf(last, sizeof last, "OEBPS/ch%04zu.xhtml\n", merged + 1);
  EXPECT_EQ(std::string::npos, entries.find(last)) << entries;
  EXPECT_FALSE(exists(dir / "tmp"));
}

INSTANTIATE_TEST_SUITE_P(Manuals, EpubTest,
                         ::testing::Values(EpubCase{"docbook"}, EpubCase{"docbook-graphics"},
                                           EpubCase{"sphinx"}, EpubCase{"texinfo"},
                                           EpubCase{"texi2html"}, EpubCase{"halibut"},
                                           // The Read the Docs theme's CSS holds a compound
                                           // selector in :not() and font-size: initial.
                                           EpubCase{"mkdocs"}, EpubCase{"mkdocs-readthedocs"},
                                           EpubCase{"latex2html"}, EpubCase{"gtk-doc"},
                                           EpubCase{"sphinx", {}, true},
                                           EpubCase{"docbook-graphics", {"-a"}, true},
                                           EpubCase{"halibut", {"-a"}, true}));

TEST(EpubTest, ANamedBookKeepsItsName) {
  ScopedTempDir dir;
  const ToolRun run =
      runTool(dir.path(), {"--epub", "-omanual.epub", kManualsDir + "/halibut/index.html"});
  ASSERT_EQ(0, run.exitStatus) << run.err;
  EXPECT_TRUE(exists(dir / "out/manual.epub"));
  EXPECT_FALSE(exists(dir / "out/out.epub"));
}

// Chromium reads a content document as XHTML (an error in the XML would
// show as its error page) and shows its text and pictures from the container.
TEST(EpubTest, ChromiumShowsAContentDocument) {
  if (outputOf("command -v chromium").empty()) GTEST_SKIP() << "chromium is not installed";
  ScopedTempDir dir;
  const ToolRun run = runTool(dir.path(), {"--epub", kManualsDir + "/sphinx/index.html"});
  ASSERT_EQ(0, run.exitStatus) << run.err;
  const std::string unpacked = dir / "unpacked";
  outputOf("unzip -q '" + (dir / "out/out.epub") + "' -d '" + unpacked + "'");
  const std::string document = unpacked + "/OEBPS/ch0002.xhtml";
  const std::string script =
      "timeout 120 chromium --headless --no-sandbox --disable-gpu --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync "
      "--user-data-dir='" +
      (dir / "chromium") + "' --dump-dom 'file://" + document + "'";
  const std::string dom = outputOf(script + " 2>/dev/null");
  EXPECT_EQ(std::string::npos, dom.find("parsererror")) << dom;
  EXPECT_NE(std::string::npos, dom.find("<h1")) << dom;
  EXPECT_NE(std::string::npos, dom.find("href=\"pictures/")) << dom;
}

}  // namespace
}  // namespace pagequilt::test
