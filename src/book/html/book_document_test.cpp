#include "book/html/book_document.h"

#include <gtest/gtest.h>

#include "book/toc/contents.h"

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

// The table of contents of the entries in the order given, the lists
// around them written between them.
std::string contentsInOrder(TableOfContents& toc, const std::vector<std::string>& entries,
                            const std::vector<std::size_t>& order) {
  std::string markup;
  BookWriter writer(markup);
  TableOfContents::writeOpening(writer);
  toc.placeInOrder(order);
  std::optional<std::size_t> before;
  for (const std::size_t page : order) {
    toc.writeBetween(writer, before, page);
    markup += entries[page];
    before = page;
  }
  toc.writeClosing(writer);
  return markup;
}

// A page sits one level below the page it names as its parent, and the
// first page's children beside it; a jump of more than one level counts as
// one, so that every list sits inside an entry. The nesting follows the
// order the book holds its pages in: an entry whose parent comes after it
// stands at the top.
TEST(BookDocumentTest, TableOfContentsNestsUnderParents) {
  TableOfContents toc;
  std::vector<std::string> entries;
  const std::vector<std::pair<std::string, std::optional<std::size_t>>> pages = {
      {"a", std::nullopt}, {"b", 0}, {"c", 1}, {"d", 2}, {"e", 3}, {"f", 1}, {"h", 4}, {"g", 0}};
  for (const auto& [anchor, parent] : pages) {
    BookWriter writer(entries.emplace_back());
    toc.writeEntry(writer, anchor, std::nullopt, parent);
  }
  EXPECT_EQ(
      "<nav class=\"pagequilt-toc\">\n<ul>\n"
      "<li><a href=\"#a\">a</a></li>\n"
      "<li><a href=\"#b\">b</a>\n<ul>\n"
      "<li><a href=\"#c\">c</a>\n<ul>\n"
      "<li><a href=\"#d\">d</a>\n<ul>\n"
      "<li><a href=\"#e\">e</a></li>\n</ul>\n</li>\n</ul>\n</li>\n"
      "<li><a href=\"#f\">f</a>\n<ul>\n"
      "<li><a href=\"#h\">h</a></li>\n</ul>\n</li>\n</ul>\n</li>\n"
      "<li><a href=\"#g\">g</a></li>\n"
      "</ul>\n</nav>\n",
      contentsInOrder(toc, entries, {0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(
      "<nav class=\"pagequilt-toc\">\n<ul>\n"
      "<li><a href=\"#a\">a</a></li>\n"
      "<li><a href=\"#g\">g</a></li>\n"
      "<li><a href=\"#c\">c</a></li>\n"
      "<li><a href=\"#b\">b</a>\n<ul>\n"
      "<li><a href=\"#f\">f</a></li>\n"
      "<li><a href=\"#d\">d</a>\n<ul>\n"
      "<li><a href=\"#e\">e</a>\n<ul>\n"
      "<li><a href=\"#h\">h</a></li>\n</ul>\n</li>\n</ul>\n</li>\n</ul>\n</li>\n"
      "</ul>\n</nav>\n",
      contentsInOrder(toc, entries, {0, 7, 2, 1, 5, 3, 4, 6}))
      << "c before its parent b stands at the top, and d one below c, beside f";
  EXPECT_EQ(1u, toc.depthOf(3));

  TableOfContents chain;
  std::vector<std::size_t> order;
  for (std::size_t page = 0; page < 20; ++page) {
    std::string unused;
    BookWriter unusedWriter(unused);
    chain.writeEntry(unusedWriter, "p", std::nullopt,
                     page == 0 ? std::nullopt : std::optional(page - 1));
    order.push_back(page);
  }
  chain.placeInOrder(order);
  EXPECT_EQ(kMaxContentsDepth, chain.depthOf(19)) << "each page under the one before";

  std::string percent;
  BookWriter percentWriter(percent);
  TableOfContents().writeEntry(percentWriter, "yap/operator%.html", std::nullopt, std::nullopt);
  EXPECT_EQ("<li><a href=\"#yap/operator%25.html\">yap/operator%.html</a>", percent)
      << "a URL decoder reads the link back as the anchor";

  std::string empty;
  BookWriter emptyWriter(empty);
  TableOfContents::writeOpening(emptyWriter);
  TableOfContents().writeClosing(emptyWriter);
  EXPECT_EQ("<nav class=\"pagequilt-toc\">\n<ul>\n</ul>\n</nav>\n", empty);
}

// The book's <html> and <body> carry the first page's classes, which themes
// select on (mdBook's "html.light"), and its sections hold their floats.
TEST(BookDocumentTest, TheBookKeepsTheClassesOfHtmlAndBodyAndHoldsFloats) {
  const html::Document page = std::move(std::get<html::Document>(
      html::parse("<html lang=en class=\"light sidebar-visible\"><title>T</title>"
                  "<body class=\"wy-body-for-nav\"><p>x</p>")));
  std::string markup;
  BookWriter writer(markup, BookWriter::Stage::kSettled);
  writeDocumentOpening(writer, bookHead(page), "");
  EXPECT_NE(std::string::npos, markup.find("<html lang=\"en\" class=\"light sidebar-visible\">"));
  EXPECT_NE(std::string::npos, markup.find("<body class=\"wy-body-for-nav\">"));
  EXPECT_NE(std::string::npos,
            markup.find("<style>section.pagequilt-page { display: flow-root; }</style>"));
}

}  // namespace
}  // namespace pagequilt::book
