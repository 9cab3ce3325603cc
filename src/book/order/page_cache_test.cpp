#include "book/order/page_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace pagequilt::book {
namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string record(const std::string& url, const std::string& file) {
  return "page\t" + url + "\t" + file + "\t\"e\"\t\ttext/html\t\t127.0.0.1\n";
}

// A page downloaded into a file of newFile's is found again by a cache of
// the same directory, as an interrupted run's pages are by the run that
// takes it up; the index names files of the directory alone.
TEST(PageCacheTest, KeptPagesAreTakenUpAndNoRecordLeadsOutOfTheDirectory) {
  const fs::path root = fs::path(::testing::TempDir()) / "page-cache-test";
  fs::remove_all(root);
  const fs::path dir = root / "resume";
  fs::create_directories(dir);
  std::string kept;
  {
    PageCache cache(dir.string());
    kept = cache.newFile();
    writeText(kept, "body");
    ASSERT_TRUE(cache.keep("http://h/kept.html", {kept, "\"k\"", "", "text/html", "", ""}));
  }
  // Records as an earlier run, or someone, may have left them.
  fs::create_directories(dir / "3");
  fs::create_directories(dir / "x");
  for (const char* file : {"flat.html", "3/page-19.html", "x/page.html"}) writeText(dir / file, "");
  writeText(root / "outside.html", "");
  std::ofstream(dir / "index", std::ios::app)
      << record("http://h/flat.html", "flat.html") << record("http://h/sub.html", "3/page-19.html")
      << record("http://h/up.html", "../outside.html")
      << record("http://h/up-inside.html", "3/../../outside.html")
      << record("http://h/word.html", "x/page.html")
      << record("http://h/absolute.html", (root / "outside.html").string())
      << record("http://h/gone.html", "3/page-20.html");
  const PageCache cache(dir.string());
  ASSERT_NE(nullptr, cache.find("http://h/kept.html"));
  EXPECT_EQ(kept, cache.find("http://h/kept.html")->file);
  EXPECT_EQ("\"k\"", cache.find("http://h/kept.html")->etag);
  ASSERT_NE(nullptr, cache.find("http://h/flat.html"));
  EXPECT_EQ((dir / "flat.html").string(), cache.find("http://h/flat.html")->file);
  ASSERT_NE(nullptr, cache.find("http://h/sub.html"));
  EXPECT_EQ((dir / "3/page-19.html").string(), cache.find("http://h/sub.html")->file);
  for (const char* refused : {"up", "up-inside", "word", "absolute", "gone"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(nullptr, cache.find("http://h/" + std::string(refused) + ".html"));
  }
  EXPECT_EQ(3u, cache.size());
  fs::remove_all(root);
}

}  // namespace
}  // namespace pagequilt::book
