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

}  // namespace
}  // namespace pagequilt::book
