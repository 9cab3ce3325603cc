/*
 * Checks how addresses are parsed, compared and turned into anchors. The remote cases need no
 * network, as only the text is worked on; the local ones build real files in a temporary
 * directory, because directories and canonical paths are looked up on disk.
 */
#include "book/page_location.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace pagequilt::book {
namespace {

// The text as reached and the source name keep their capitals, while origin and identity have
// scheme and host in lower case.
TEST(PageAddressTest, ARemoteAddressIsParsedOnce) {
  const PageAddress page("HTTP://Docs.Example.org/a/b.html?x=1#part");
  EXPECT_EQ("HTTP://Docs.Example.org/a/b.html?x=1#part", page.uri());
  EXPECT_EQ("http://docs.example.org", page.origin());
  EXPECT_EQ("/a/b.html", page.path());
  EXPECT_EQ("part", page.fragment().value_or(""));
  EXPECT_EQ("http://docs.example.org/a/b.html?x=1", page.identity());
  EXPECT_EQ("HTTP://Docs.Example.org/a/b.html?x=1", page.sourceName());
  EXPECT_TRUE(page.isRemote());
  EXPECT_FALSE(page.isLocal());
  EXPECT_FALSE(page.localPath());
}

TEST(PageAddressTest, SpellingsOfOnePageShareItsIdentity) {
  test::ScopedTempDir dir;
  std::filesystem::create_directory(dir / "guide");
  std::ofstream(dir / "guide/index.html") << "<p>x";
  const std::string root = "file://" + dir.path();
  const std::string index = PageAddress(root + "/guide/index.html").identity();
  // Compared with the canonical path because the temporary directory may itself lie behind a
  // symbolic link.
  EXPECT_EQ("file:" + std::filesystem::canonical(dir / "guide/index.html").string(), index);
  for (const std::string& spelling :
       {root + "/guide/index.html#top", root + "/guide/./index.html", root + "/guide/",
        root + "/guide", root + "/%67uide/index.html"}) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(index, PageAddress(spelling).identity());
  }
  EXPECT_NE(index, PageAddress("http://h" + dir.path() + "/guide/index.html").identity());
  // "%25" stands for a percent sign, so one decoding leaves "%67uide"; a second would wrongly
  // yield "guide".
  EXPECT_EQ(dir.path() + "/%67uide/x.html", PageAddress(root + "/%2567uide/x.html").displayName());
}

TEST(PageAddressTest, TheStartIsALocalPathMadeAbsoluteOrAUrlAsGiven) {
  test::ScopedTempDir dir;
  std::ofstream(dir / "index.html") << "<p>x";
  const PageAddress local = PageAddress::ofStart(dir.path());
  EXPECT_EQ(dir.path() + "/index.html", local.localPath().value_or(""));
  EXPECT_EQ("file://" + dir.path() + "/index.html", local.uri());
  EXPECT_EQ("http://h/a.html#b", PageAddress::ofStart("http://h/a.html#b").uri());
  EXPECT_FALSE(PageAddress("mailto:someone@example.org").isPage());
}

TEST(PageAddressTest, AnchorsAreNamedFromTheStartPagesDirectory) {
  const AnchorNamer namer(PageAddress("http://h/doc/index.html"));
  EXPECT_EQ("index.html", namer.anchorFor(PageAddress("http://h/doc/index.html")));
  // The capital host must still count as the start page's origin, and the fragment must not reach
  // the anchor.
  EXPECT_EQ("guide/intro.html", namer.anchorFor(PageAddress("http://H/doc/guide/intro.html#x")));
  EXPECT_EQ("../other.html", namer.anchorFor(PageAddress("http://h/other.html")));
  EXPECT_EQ("a b.html?p=1", namer.anchorFor(PageAddress("http://h/doc/a%20b.html?p=1")));
}

}  // namespace
}  // namespace pagequilt::book
