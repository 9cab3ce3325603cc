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

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The sections are settled a run of pages at a time on helper threads, all
// but the template blocks with words, which wait for the book's order: the
// licence of most pages stays once, in the first of them in that order
// (here read last), while the sidebar, without words, goes from every page
// and a block of only two pages stays on both. Pages of 30 KB make runs of
// two or three pages, some with the licence and some without.
TEST(BookTest, TemplateBlocksAreSettledTheSameInEveryRun) {
  test::ScopedTempDir dir;
  const std::string tmp = dir / "tmp";
  std::filesystem::create_directory(tmp);
  Book book({PageAddress("http://h/p0.html"), dir.path(), tmp + "/pictures", tmp,
             ResourceMode::kPointAtOriginal});
  const std::string licence = "<p>Distributed under the Quilting Licence, Version 2.0.</p>";
  const std::string warning = "<p>A warning two pages share.</p>";
  const int kPages = 9;
  for (int page = 0; page < kPages; ++page) {
    const std::string name = "p" + std::to_string(page);
    std::string body = "<title>" + name + "</title><div class=\"side\"><h3>Navigation</h3><ul>";
    for (int entry = 0; entry < kPages; ++entry) {
      body += "<li><a href=\"p" + std::to_string(entry) + ".html\">Chapter number " +
              std::to_string(entry) + "</a></li>";
    }
    body += "</ul></div><p>Own text of " + name + " " + std::string(30000, 'x') + "</p>";
    if (page % 2 == 1 || page == kPages - 1) body += licence;
    if (page == 3 || page == 4) body += warning;
    const std::string uri = "http://h/" + name + ".html";
    book.addPage(parsed(body), PageAddress(uri), uri);
  }
  std::vector<std::size_t> order;
  for (int page = kPages - 1; page >= 0; --page) order.push_back(static_cast<std::size_t>(page));
  book.pages().placeInOrder(order);
  std::ostringstream document;
  ASSERT_FALSE(book.write(document, "out/out.html"));
  const std::string text = document.str();
  for (int page = 0; page < kPages; ++page) {
    EXPECT_EQ(1u, countOf(text, "Own text of p" + std::to_string(page) + " ")) << page;
  }
  EXPECT_EQ(0u, countOf(text, "Chapter number"));
  EXPECT_EQ(2u, countOf(text, warning));
  ASSERT_EQ(1u, countOf(text, licence));
  const std::size_t last = text.find("data-source=\"http://h/p8.html\"");
  const std::size_t beforeLast = text.find("data-source=\"http://h/p7.html\"");
  EXPECT_LT(last, text.find(licence));
  EXPECT_LT(text.find(licence), beforeLast);
}

}  // namespace
}  // namespace pagequilt::book
