/*
 * Feeds parse() small, huge and malformed pages and checks either the tree it returns or the fact
 * and wording of its refusal. Pages meant to succeed mostly go through parsed(), which unwraps the
 * Document, while the tables of cases call parse() directly and look at which alternative the
 * variant holds. Large inputs are built in loops, so that each limit is met from the constants in
 * the header. The tests on failures parse a plain page afterwards, to show that a refusal leaves
 * nothing behind.
 */
#include "html/document.h"

#include <gtest/gtest.h>

namespace pagequilt::html {
namespace {

// Unwraps a page that must parse. A refusal is first recorded by EXPECT_TRUE, then std::get
// throws, which ends the calling test instead of handing it an empty Document.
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
  // The decoded value is one character, but the span covers what the page wrote, quotes and entity
  // included, since callers copy those bytes.
  EXPECT_EQ("\"&amp;\"", page.bytes(custom.attributeAt(0).valueSpan));
  // Text nodes are joined with nothing between them: "x", "one" and "two" give "xonetwo", for an
  // element's edge is not white space.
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
  // walk() does not visit the node it starts from, so <html> is not counted, and the text node
  // adds 0: 2000 + 2 = 2002.
  EXPECT_EQ(kMaxNestingDepth + 2, elements);  // head, body and the divs
  EXPECT_EQ("deep", collapsedText(page.body()));
}

std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Puts a running number in each copy, so that no two are alike: "<b id=" and "><p>" give "<b
// id=0><p><b id=1><p>". Formatting elements with differing attributes are all rebuilt in each new
// paragraph, whereas of identical ones the parser keeps three.
std::string numbered(const std::string& before, const std::string& after, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += before + std::to_string(i) + after;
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
      {"formatting never closed", numbered("<b id=", "><p>", 100000), true},
      {"alike formatting, of which the parser rebuilds three", repeated("<b id=1><p>", 100000),
       false},
      // Markup that a scan unlike the tokenizer takes for a comment or text.
      {"divs after an empty comment", "<!-->" + repeated("<div>", 100000), true},
      {"divs after a comment of one dash", "<!--->" + repeated("<div>", 100000), true},
      {"divs after a comment closed by --!>", "<!-- a --!>" + repeated("<div>", 100000), true},
      {"SVG groups after an SVG <style>", "<svg><style>" + repeated("<g>", 300000), true},
      {"SVG groups after <plaintext> in SVG", "<svg><plaintext>" + repeated("<g>", 300000), true},
      {"divs after a <style> a <select> drops",
       "<select><style></select>" + repeated("<div>", 100000) + "</style>", true},
      {"divs after a script's end tag hidden in its comment",
       "<script><!--<script></script><!--</script>" + repeated("<div>", 100000) + "-->", true},
      {"divs after a bogus comment that is CDATA only in SVG",
       "<svg><foreignObject><div><![CDATA[>" + repeated("<div>", 100000) + "]]>", true},
      // Markup that a scan unlike the tree construction closes too early.
      {"spans in the tag of a body", "<body\n" + repeated("<span>", 1000000), true},
      {"self-closing divs, which HTML keeps open", repeated("<div/>", 100000), true},
      {"divs a span's end tag cannot reach", repeated("<span><div></span>", 100000), true},
      {"cells in buttons", repeated("<table><td><button>", 100000), true},
      {"spans after a stray </>", "</>" + repeated("<span>", 100000), true},
      // Deep but legal.
      {"SVG nested 1,500 deep", "<svg>" + repeated("<g>", 1500) + repeated("</g>", 1500), false},
      {"tables in cells",
       repeated("<table><tr><td>", 400) + "x" + repeated("</td></tr></table>", 400), false},
      {"lists closed by their end tags", repeated("<ul><li>x</li></ul>", 100000), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only acceptance or refusal is compared here, not the reason. The source is copied into
    // parse(), since the case is const.
    EXPECT_EQ(c.refused, std::holds_alternative<ParseFailure>(parse(c.source)));
  }
}

TEST(HtmlDocumentTest, AnyBytesParse) {
  // The length is passed because the bytes start with a NUL; read as a C string, the page would be
  // empty.
  const std::string binary("\0\xff\xfe<\x01\x80</>&#xffffff;<<<>>", 20);
  const Document page = parsed(binary);
  EXPECT_TRUE(page.body().valid());
}

// The parser fails its own checks on some pages; such a page is refused,
// and the next one parses as ever.
TEST(HtmlDocumentTest, APageTheParserFailsOnIsRefused) {
  // The length of 53 carries the string past the NUL after "<svg>", where a C string would end at
  // 13 bytes.
  const std::string tangled("s<table><svg>\0`<select><foreignObject><select><table>", 53);
  // The second round meets the same failure after a page that parsed, so neither outcome may
  // depend on what an earlier parse left.
  for (int round = 0; round < 2; ++round) {
    const auto refused = parse(tangled);
    ASSERT_TRUE(std::holds_alternative<ParseFailure>(refused));
    EXPECT_EQ("the HTML parser gave up on it", std::get<ParseFailure>(refused).reason);
    EXPECT_TRUE(parsed("<p>next</p>").body().valid());
  }
}

// What one page may cost is bounded: a page larger than the most a page may
// be, and one whose tree would pass the budget, are refused; the memory the
// parse had taken goes with it, and the next page parses as ever.
TEST(HtmlDocumentTest, APageBeyondItsMemoryIsRefused) {
  std::string tags;
  // Each <p> closes the one before, so the tree grows wide and not deep, and the nesting limit
  // stays out of play. A budget of 1 MiB leaves about 52 bytes for each of the 20,000 paragraphs,
  // too few for its element and text.
  for (int i = 0; i < 20000; ++i) tags += "<p>x";
  const struct {
    const char* what;
    std::string page;
    std::size_t budget;
    std::string reason;  // empty: parsed
  } cases[] = {
      {"within the budget", tags, kMaxTreeBytes, ""},
      {"a tree over a budget of 1 MiB", tags, std::size_t{1} << 20,
       "its tree would take more than 1 MiB of memory, the most a page may"},
      {"a tree over a budget of 0", "<p>x</p>", 0,
       "its tree would take more than 0 MiB of memory, the most a page may"},
      {"a byte more", std::string(kMaxPageBytes + 1, 'x'), kMaxTreeBytes,
       "it is larger than 64 MiB, the most a page may be"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto result = parse(c.page, c.budget);
    if (c.reason.empty()) {
      EXPECT_TRUE(std::holds_alternative<Document>(result));
    } else {
      // ASSERT stops the test here, because the std::get below would throw on a Document.
      ASSERT_TRUE(std::holds_alternative<ParseFailure>(result));
      EXPECT_EQ(c.reason, std::get<ParseFailure>(result).reason);
    }
    EXPECT_TRUE(parsed("<p>next</p>").body().valid());
  }
}

}  // namespace
}  // namespace pagequilt::html
