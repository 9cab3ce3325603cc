/*
 * Checks the generated print stylesheet for both paper sizes and the content security policy by
 * searching their text, without rendering a page.
 */
#include "book/pdf/print_style.h"

#include <gtest/gtest.h>

#include "book/html/book_document.h"

namespace pagequilt::book {
namespace {

TEST(PrintStyleTest, PaperPageNumbersAndChaptersOnNewPages) {
  const std::string a4 = printStylesheet(PaperSize::kA4);
  const std::string letter = printStylesheet(PaperSize::kLetter);
  EXPECT_NE(std::string::npos, a4.find("size: A4;"));
  EXPECT_NE(std::string::npos, letter.find("size: letter;"));
  // These rules may not depend on the paper, so both stylesheets go through the same checks.
  for (const std::string& css : {a4, letter}) {
    EXPECT_NE(std::string::npos, css.find("@bottom-center"));
    EXPECT_NE(std::string::npos, css.find("counter(page)"));
    EXPECT_NE(std::string::npos,
              css.find(std::string("section.") + kChapterClass + " { break-before: page; }"));
    EXPECT_EQ(std::string::npos, css.find('<')) << "nothing the book's writer must escape";
  }
}

TEST(PrintStyleTest, ThePolicyAllowsOnlyWhatTheCopyEmbeds) {
  const std::string policy = printContentSecurityPolicy();
  // Kinds of load the policy does not name, scripts and frames among them, fall back to
  // default-src.
  EXPECT_TRUE(policy.starts_with("default-src 'none';"));
  // Also catches https, which begins with the same letters.
  EXPECT_EQ(std::string::npos, policy.find("http")) << policy;
  EXPECT_EQ(std::string::npos, policy.find('*')) << policy;
}

}  // namespace
}  // namespace pagequilt::book
