#include "html/document.h"

#include <gtest/gtest.h>

namespace pagequilt::html {
namespace {

Document parsed(std::string source) {
  auto result = parse(std::move(source));
  EXPECT_TRUE(std::holds_alternative<Document>(result));
  return std::move(std::get<Document>(result));
}

TEST(HtmlDocumentTest, ElementsKnowTheirTagsAsWritten) {
  const Document page = parsed(
      "<html><body><DIV Class='a'>x<p>one<p>two</DIV><my-tag data-x=\"&amp;\"></my-tag></body>");
  const Node div = page.body().child(0);
  EXPECT_TRUE(div.is("div"));
  EXPECT_EQ("<DIV Class='a'>", page.bytes(div.startTag()));
  EXPECT_EQ("</DIV>", page.bytes(div.endTag()));
  EXPECT_EQ("a", div.attribute("class").value_or("?"));
  const Node firstParagraph = div.child(1);
  EXPECT_TRUE(firstParagraph.is("p"));
  EXPECT_TRUE(firstParagraph.endTag().empty()) << "closed by the next <p>";
  const Node custom = page.body().child(1);
  EXPECT_EQ("my-tag", custom.tagName());
  EXPECT_EQ("&", custom.attribute("data-x").value_or("?"));
  EXPECT_EQ("\"&amp;\"", page.bytes(custom.attributeAt(0).valueSpan));
  EXPECT_EQ("xonetwo", collapsedText(page.body()));
}

TEST(HtmlDocumentTest, WalkingADeepTreeNeedsNoStack) {
  std::string source;
  for (std::size_t i = 0; i < kMaxNestingDepth; ++i) source += "<div>";
  source += "deep";
  const Document page = parsed(source);
  std::size_t elements = 0;
  walk(page.root(), [&](Node node) {
    elements += node.isElement();
    return true;
  });
  EXPECT_EQ(kMaxNestingDepth + 2, elements);  // head, body and the divs
  EXPECT_EQ("deep", collapsedText(page.body()));
}

std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(HtmlDocumentTest, PagesNestedTooDeeplyAreRefused) {
  struct Case {
    const char* what;
    std::string source;
    bool refused;
  } cases[] = {
      {"divs at the limit", repeated("<div>", kMaxNestingDepth), false},
      {"divs past the limit", repeated("<div>", 100000), true},
      {"paragraphs that close each other", repeated("<p>text<li>item", 100000), false},
      {"closed divs, tags in comments and scripts",
       repeated("<div><!-- <div> --><script>'<div>'</script></div>", 100000), false},
      {"formatting never closed", repeated("<b id=1><p>", 100000), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.refused, std::holds_alternative<ParseFailure>(parse(c.source)));
  }
}

TEST(HtmlDocumentTest, AnyBytesParse) {
  const std::string binary("\0\xff\xfe<\x01\x80</>&#xffffff;<<<>>", 20);
  const Document page = parsed(binary);
  EXPECT_TRUE(page.body().valid());
}

}  // namespace
}  // namespace pagequilt::html
