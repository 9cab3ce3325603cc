#include "book/book_document.h"

#include <gtest/gtest.h>

namespace pagequilt::book {
namespace {

std::string titleOf(const std::string& source) {
  return pageTitle(std::get<html::Document>(html::parse(source)));
}

// A page in ISO-8859-1 keeps its bytes in the title: the book keeps the first
// page's character set, and the parser's UTF-8 would not read in it.
TEST(BookDocumentTest, TitlesKeepThePagesOwnBytes) {
  EXPECT_EQ(
      "Chapter\xA0"
      "1 &amp; more",
      titleOf("<title> Chapter\xA0"
              "1  &amp; more</title>"));
  EXPECT_EQ("Sewing the seams", titleOf("<body><h2>Sewing the <i>seams</i></h2>"));
  EXPECT_EQ("", titleOf("<body><p>no heading</p>"));
}

// The entries nest by depth; a jump of more than one level counts as one,
// so that every list sits inside an entry.
TEST(BookDocumentTest, TableOfContentsNestsByDepth) {
  TableOfContents toc;
  std::string markup = TableOfContents::opening();
  for (const auto& [anchor, depth] : std::vector<std::pair<std::string, std::size_t>>{
           {"a", 0}, {"b", 1}, {"c", 3}, {"d", 1}, {"e", 0}, {"f", 2}}) {
    markup += toc.entry({anchor, anchor}, depth);
  }
  markup += toc.closing();
  EXPECT_EQ(
      "<nav class=\"pagequilt-toc\">\n<ul>\n"
      "<li><a href=\"#a\">a</a>\n<ul>\n"
      "<li><a href=\"#b\">b</a>\n<ul>\n"
      "<li><a href=\"#c\">c</a></li>\n</ul>\n</li>\n"
      "<li><a href=\"#d\">d</a></li>\n</ul>\n</li>\n"
      "<li><a href=\"#e\">e</a>\n<ul>\n"
      "<li><a href=\"#f\">f</a></li>\n</ul>\n</li>\n"
      "</ul>\n</nav>\n",
      markup);
  EXPECT_EQ("<nav class=\"pagequilt-toc\">\n<ul>\n</ul>\n</nav>\n",
            TableOfContents::opening() + TableOfContents().closing());
}

}  // namespace
}  // namespace pagequilt::book
