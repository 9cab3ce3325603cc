#include "book/html/book.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/temp_dir.h"

namespace pagequilt::book {
namespace {

ReadPage parsed(const std::string& source) {
  return ReadPage(std::move(std::get<html::Document>(html::parse(source))));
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
    const ReadPage page = parsed("<title>A</title><p>" + std::string(100000, 'x'));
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

// The book holds its pages in the order placed once the chain has ended:
// its sections and its table of contents follow it, and the printed copy
// begins a chapter at each entry at the top in that order. D, below B, is
// the parent of C, read after D: placed before D, C stands at the top, and
// D one below it, as the entry after it.
TEST(BookTest, SectionsAndEntriesFollowTheOrderPlaced) {
  test::ScopedTempDir dir;
  const std::string tmp = dir / "tmp";
  std::filesystem::create_directory(tmp);
  Book book({PageAddress("http://h/a.html"), dir.path(), tmp + "/pictures", tmp,
             ResourceMode::kPointAtOriginal, PrintCopy{"default-src 'none'", "p {}"}});
  const std::pair<const char*, std::optional<std::size_t>> pages[] = {
      {"a", std::nullopt}, {"b", std::nullopt}, {"d", 1}, {"c", 2}};
  for (const auto& [name, parent] : pages) {
    const std::string uri = std::string("http://h/") + name + ".html";
    book.addPage(parsed(std::string("<title>") + name + "</title><p>" + name), PageAddress(uri),
                 uri, parent);
  }
  book.pages().placeInOrder({0, 1, 3, 2});
  std::ostringstream document;
  ASSERT_FALSE(book.write(document, "out/out.html"));
  const std::string text = document.str();
  EXPECT_NE(std::string::npos,
            text.find("<li><a href=\"#a.html\">a</a></li>\n<li><a href=\"#b.html\">b</a></li>\n"
                      "<li><a href=\"#c.html\">c</a>\n<ul>\n<li><a href=\"#d.html\">d</a>"
                      "</li>\n</ul>\n</li>\n</ul>\n</nav>"))
      << text;
  std::string sections;
  for (const char* name : {"a", "b", "c", "d"}) {
    const std::size_t at = text.find(std::string("data-source=\"http://h/") + name + ".html\"");
    ASSERT_NE(std::string::npos, at) << name;
    sections += text.substr(text.rfind("<section class=\"", at), at - text.rfind("<section", at));
    sections += "\n";
  }
  EXPECT_EQ(
      "<section class=\"pagequilt-page pagequilt-chapter\" id=\"a.html\" \n"
      "<section class=\"pagequilt-page pagequilt-chapter\" id=\"b.html\" \n"
      "<section class=\"pagequilt-page pagequilt-chapter\" id=\"c.html\" \n"
      "<section class=\"pagequilt-page\" id=\"d.html\" \n",
      sections);
  EXPECT_LT(text.find("<p>c"), text.find("<p>d"));
  std::string entries;
  for (const ContentsEntry& entry : book.contentsEntries()) {
    entries += entry.anchor + " " + std::to_string(entry.depth) + "; ";
  }
  EXPECT_EQ("a.html 0; b.html 0; c.html 0; d.html 1; ", entries);
}

}  // namespace
}  // namespace pagequilt::book
