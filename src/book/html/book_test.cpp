#include "book/html/book.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/temp_dir.h"

namespace pagequilt::book {
namespace {

html::Document parsed(const std::string& source) {
  return std::move(std::get<html::Document>(html::parse(source)));
}

// A file the book keeps in the temporary directory that cannot be written
// ends the book with the file's name, never with a book that lacks its pages.
TEST(BookTest, AFullDiskUnderItsTemporaryFilesIsAFailure) {
  for (const char* file : {"book-sections.html", "book-contents.html"}) {
    SCOPED_TRACE(file);
    test::ScopedTempDir dir;
    const std::string tmp = dir / "tmp";
    std::filesystem::create_directory(tmp);
    std::filesystem::create_symlink("/dev/full", tmp + "/" + file);
    Book book({PageAddress("file:///d/a.html"), dir.path(), tmp + "/pictures", tmp,
               ResourceMode::kPointAtOriginal});
    const html::Document page = parsed("<title>A</title><p>" + std::string(100000, 'x'));
    book.addPage(page, PageAddress("file:///d/a.html"), "file:///d/a.html");
    std::ostringstream document;
    EXPECT_EQ("Could not write to file \"" + tmp + "/" + file + "\"",
              book.write(document, "out/out.html").value_or("written"));
  }
}

TEST(BookTest, ABookOfTwoPagesSettlesItsLinks) {
  test::ScopedTempDir dir;
  const std::string tmp = dir / "tmp";
  std::filesystem::create_directory(tmp);
  Book book({PageAddress("http://h/a.html"), dir.path(), tmp + "/pictures", tmp,
             ResourceMode::kPointAtOriginal});
  book.addPage(parsed("<title>A</title><p id=x><a href=b.html#y>to b</a>"),
               PageAddress("http://h/a.html"), "http://h/a.html");
  book.addPage(parsed("<title>B</title><p id=y><a href=a.html>to a</a>"),
               PageAddress("http://h/b.html"), "http://h/b.html");
  std::ostringstream document;
  EXPECT_FALSE(book.write(document, "out/out.html"));
  const std::string text = document.str();
  EXPECT_NE(std::string::npos, text.find("<li><a href=\"#a.html\">A</a></li>")) << text;
  EXPECT_NE(std::string::npos, text.find("<a href=\"#y\">to b</a>")) << text;
  EXPECT_NE(std::string::npos, text.find("<a href=\"#a.html\">to a</a>")) << text;
}

}  // namespace
}  // namespace pagequilt::book
