// Pages the machine can take: in a manual with contents, a page larger than
// the most a page may be (64 MiB) is refused with its reason, the book goes
// on with the next page and the run exits 1, whether the page is served
// (cut off as it arrives) or a local file of 200 MB read under an address
// space limit of 4 GiB, as ulimit -v sets it. Nothing crashes, nothing is
// left in tmp/.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/latency_server.h"
#include "support/messages.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace pagequilt::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's shadow memory alone takes more address space than any limit.
constexpr rlim_t kAddressSpace = 0;
#else
constexpr rlim_t kAddressSpace = rlim_t{4} << 30;
#endif

std::string page(int number) {
  return "<!DOCTYPE html><html><head><title>Page " + std::to_string(number) +
         "</title></head><body><main><p>text " + std::to_string(number) +
         "</p></main></body></html>";
}

std::string contents() {
  return "<!DOCTYPE html><html><head><title>Manual</title></head><body><ul class=\"toc\">"
         "<li><a href=\"p1.html\">1</a><li><a href=\"p2.html\">2</a><li><a href=\"p3.html\">3</a>"
         "</ul></body></html>";
}

TEST(BookLargePageTest, APageTooLargeIsRefusedAndTheBookGoesOn) {
  const std::string kSummary = ">> Merged 3 pages; the contents lists 4, 1 not merged.\n";
  {
    SCOPED_TRACE("served");
    LatencyServer server;
    server.addFile("/b/index.html", contents());
    server.addFile("/b/p1.html", page(1));
    server.addFile("/b/p2.html", "<p>" + std::string((std::size_t{64} << 20) + 1, 'x'));
    server.addFile("/b/p3.html", page(3));
    ScopedTempDir work;
    const ToolRun run = runTool(work.path(), {"--book", server.url("b/index.html")});
    EXPECT_EQ(1, run.exitStatus) << run.out << run.err;
    EXPECT_TRUE(contains(run.err, "ERROR: Could not download \"" + server.url("b/p2.html") +
                                      "\" (larger than 64 MiB); the book goes on without "
                                      "it.\n"))
        << run.err;
    EXPECT_TRUE(contains(run.out, kSummary)) << run.out;
    EXPECT_TRUE(contains(readFile(work / "out/out.html"), "text 3"));
    EXPECT_FALSE(exists(work / "tmp"));
  }
  {
    SCOPED_TRACE("a local file of 200 MB");
    ScopedTempDir manual;
    writeFile(manual / "index.html", contents());
    writeFile(manual / "p1.html", page(1));
    {
      std::ofstream large(manual / "p2.html", std::ios::binary);
      const std::string block(1 << 20, 'x');
      large << "<p>";
      for (int i = 0; i < 200; ++i) large << block;
    }
    writeFile(manual / "p3.html", page(3));
    ScopedTempDir work;
    ToolOptions limited;
    limited.addressSpaceBytes = kAddressSpace;
    const ToolRun run = runTool(work.path(), {"--book", manual / "index.html"}, limited);
    EXPECT_EQ(1, run.exitStatus) << run.out << run.err;
    EXPECT_TRUE(contains(run.err,
                         "as HTML: it is larger than 64 MiB, the most a page may be; the "
                         "book goes on without it.\n"))
        << run.err;
    EXPECT_TRUE(contains(run.out, kSummary)) << run.out;
    EXPECT_FALSE(exists(work / "tmp"));
  }
}

}  // namespace
}  // namespace pagequilt::test
