#include "book/epub/epub_book.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace pagequilt::book {
namespace {

// The links wait in a file of the temporary directory until the chain has
// ended: one that cannot be written ends the e-book with the reason, never
// with links that lead nowhere.
TEST(EpubBookTest, LinksThatCannotBeReadBackAreAFailure) {
  test::ScopedTempDir dir;
  const std::string tmp = dir / "tmp";
  std::filesystem::create_directory(tmp);
  std::filesystem::create_symlink("/dev/full", tmp + "/epub-links");
  EpubBook book({PageAddress("http://h/a.html"), dir.path(), tmp, 0, "", "", ""});
  const ReadPage page(std::move(std::get<html::Document>(
      html::parse("<title>A</title><p><a href=b.html>to b</a> " + std::string(5000, 'x')))));
  book.addPage(page, PageAddress("http://h/a.html"), "http://h/a.html");
  EXPECT_EQ("Could not read the links back from the temporary directory",
            book.write(dir / "out.epub").failure.value_or("written"));
}

}  // namespace
}  // namespace pagequilt::book
