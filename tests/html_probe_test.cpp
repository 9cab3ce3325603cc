/*
 * Parses small HTML strings and checks what the probe helpers report about them. Most tests build
 * an HtmlDocument and query its tree, from the body or from an element found earlier, for text,
 * elements, links, ids or page sections. The seam tests differ: seamBalanceError reads the raw
 * text from a byte offset, so it can name the offset of a tag that was left open, which a parsed
 * tree would have closed silently. Page sections join the two views, as each carries its offset in
 * the source text.
 */
#include "support/html_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pagequilt::test {
namespace {

TEST(HtmlProbe, TextIsDecodedAndItsWhiteSpaceCollapsed) {
  // The white space on both sides of the comment counts as one run, so a single space is left
  // between "chips" and "<hot>". The decoded "<hot>" stays text and does not become a tag.
  const HtmlDocument page(
      "<p id=x>  Fish &amp;\n\t <b>chips</b>\r\n<!-- not text --> &lt;hot&gt;  </p>");
  EXPECT_EQ("Fish & chips <hot>", textOf(elementsByAttribute(page.body(), "id", "x").at(0)));
}

TEST(HtmlProbe, FindsElementsByTagClassAndAttributeInDocumentOrder) {
  const HtmlDocument page(
      "<div class='nav top'><h1>Title</h1><a href=n.html rel=next>Next</a></div>"
      "<main><H2 class=top>One</H2><pre>a  b\n "
      "c</pre><h3>Two</h3><GTKDOCLINK>x</GTKDOCLINK></main>");
  const Element main = elementsByTag(page.body(), "main").at(0);

  EXPECT_EQ((std::vector<std::string>{"Title", "One", "Two"}), headingTexts(page.body()));
  // Searching from main leaves out the h1, which sits in the div before it.
  EXPECT_EQ((std::vector<std::string>{"One", "Two"}), headingTexts(main));
  // Text inside pre is collapsed like other text: the two spaces and the line break each shrink to
  // one space.
  EXPECT_EQ((std::vector<std::string>{"a b c"}), preTexts(page.body()));
  // The div with two classes and the H2 both match, since a class is compared with each word of
  // the attribute. The next check shows that part of a word, "to", is not enough.
  EXPECT_EQ(2u, elementsByClass(page.body(), "top").size());
  EXPECT_TRUE(elementsByClass(page.body(), "to").empty());
  EXPECT_EQ(1u, elementsByAttribute(page.body(), "rel").size());
  // The source writes this tag in capitals; both the lookup and the reported name use lower case.
  EXPECT_EQ("gtkdoclink", tagName(elementsByTag(main, "gtkdoclink").at(0)));
  EXPECT_TRUE(isWithin(elementsByTag(page.body(), "pre").at(0), main));
  EXPECT_FALSE(isWithin(elementsByTag(page.body(), "a").at(0), main));
}

TEST(HtmlProbe, SkippedSubtreesAreLeftOut) {
  const HtmlDocument page(
      "<div class=navheader><h1>Nav</h1><pre>nav</pre></div><h1>Body</h1><pre>code</pre>");
  // True only for the div itself. The heading and the pre inside it are left out because a skipped
  // element takes its whole subtree with it.
  auto navigation = [](Element e) { return hasClass(e, "navheader"); };
  EXPECT_EQ((std::vector<std::string>{"Body"}), headingTexts(page.body(), navigation));
  EXPECT_EQ((std::vector<std::string>{"code"}), preTexts(page.body(), navigation));
  // The same predicate both selects and skips, and the result is empty: skipping wins over
  // matching.
  EXPECT_TRUE(elementsWhere(page.body(), navigation, navigation).empty());
}

TEST(HtmlProbe, LinksCarryTheirAttributesTextAndLonePicture) {
  const HtmlDocument page(
      "<head><link rel='next' href='b.html'><link rel=stylesheet href=s.css></head>"
      "<a accesskey=n href='b.html'> <img src=next.png alt=Next> </a>"
      "<a href='c.html' title='Next chapter'>C <i>three</i></a>"
      "<a name=anchor></a><a href=x.html><img alt=one><img alt=two></a>");
  const std::vector<Link> found = links(page.body());
  // The anchor without an href counts as a link, while the two link elements in the head do not.
  ASSERT_EQ(4u, found.size());
  EXPECT_EQ("n", found[0].accesskey);
  EXPECT_EQ("", found[0].text);
  // The white space around the image does not keep it from being the link's lone picture, and its
  // alt text does not show up in the link's text.
  EXPECT_EQ("Next", found[0].pictureAlt);
  EXPECT_EQ("C three", found[1].text);
  EXPECT_EQ("Next chapter", found[1].title);
  // A missing href is told apart from a present one, so callers must test it before dereferencing
  // it.
  EXPECT_FALSE(found[2].href);
  EXPECT_EQ("", found[3].pictureAlt);  // two pictures: neither is alone

  const std::vector<Link> head = headLinks(page);
  ASSERT_EQ(2u, head.size());
  EXPECT_EQ("next", head[0].rel);
  EXPECT_EQ("b.html", *head[0].href);
}

TEST(HtmlProbe, IdsAndAnchorNamesWithRepeats) {
  const HtmlDocument page(
      "<section id=a><a name=b></a><p id=c></p></section><div name=not-an-anchor id=a></div>");
  // Ids and anchor names come in one list in document order. The second "a" is kept so that
  // duplicates can be seen, and the name on the div is ignored because only an a element's name is
  // an anchor.
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "a"}), ids(page));
}

TEST(HtmlProbe, PageSectionsWithTheirOffsets) {
  const std::string html =
      "<!DOCTYPE html><html><head><title>T</title></head><body>"
      "<section class=\"pagequilt-page\" id=\"index.html\" data-source=\"/m/index.html\">"
      "<p>one</p></section>"
      "<section class=other></section>"
      "<section class=\"pagequilt-page\" id=\"a/b.html\" data-source=\"/m/a/b.html\"></section>"
      "</body></html>";
  const HtmlDocument merged(html);
  const std::vector<PageSection> sections = pageSections(merged);
  ASSERT_EQ(2u, sections.size());
  EXPECT_EQ("index.html", sections[0].id);
  EXPECT_EQ("/m/index.html", sections[0].source);
  // Offsets count bytes in the string that was parsed, so they can be compared with positions
  // found in html.
  EXPECT_EQ(html.find("<section"), sections[0].offset);
  EXPECT_EQ("a/b.html", sections[1].id);
  EXPECT_EQ(html.rfind("<section"), sections[1].offset);
  // The section of another class is a child of the body but not a page section, hence three
  // children and two sections.
  EXPECT_EQ(3u, childElements(merged.body()).size());
}

TEST(HtmlProbe, SeamBalance) {
  // An empty error means that the section is balanced.
  struct Case {
    const char* what;
    std::string html;  // the section starts at the first '<'
    std::string error;
  };
  // Offsets follow from the text: "<section>" takes 9 bytes, so in "<section><p>a<p>b</section>"
  // the second p starts at 13 and the end tag at 17. The error names the innermost element still
  // open, not the first one. In the first case the div after the section stays open without an
  // error, since reading stops at the section's end tag.
  const Case cases[] = {
      {"balanced", "<section><div><p>a</p></div></section><div>after", ""},
      {"void elements and upper case", "<SECTION><br><img src=a.png><hr/><P>x</p><input></section>",
       ""},
      {"a '>' inside a quoted attribute", "<section><a title='a > b' href=\"x>y\">z</a></section>",
       ""},
      {"a comment and raw text hide tags",
       "<section><!-- </div> --><script>if (a</b) {}</script><style>p>b{}</style>"
       "<textarea><p></textarea><title></x></title></section>",
       ""},
      {"declarations and a '<' that is text", "<section><!DOCTYPE x><?pi?>1 < 2 <3</section>", ""},
      {"self-closing inside svg",
       "<section><svg><path d='M0'/><g><circle/></g><![CDATA[</p>]]></svg></section>", ""},
      {"an omitted end tag", "<section><p>a<p>b</section>",
       "</section> at offset 17 does not close <p> at offset 13"},
      {"a self-closing div still opens", "<section><div/></section>",
       "</section> at offset 15 does not close <div> at offset 9"},
      {"an end tag that closes an outer element", "<section><p>a</p></div></section>",
       "</div> at offset 17 does not close <section> at offset 0"},
      {"the section's own end tag missing", "<section><p>a</p>",
       "the input ends with <section> at offset 0 still open"},
      {"a raw text element never closed", "<section><script>x</section>",
       "the input ends with <script> at offset 9 still open"},
      {"a tag cut off by the end", "<section><a href='x",
       "the input ends with <section> at offset 0 still open"},
      {"the start tag cut off", "<section class='x", "the start tag at offset 0 is cut off"},
      {"a void element at the start", "<br><p></p>", "<br> at offset 0 opens no element"},
      {"no tag at the start", "text", "no start tag at offset 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.error, seamBalanceError(c.html, 0));
  }
}

TEST(HtmlProbe, SeamBalanceReadsFromTheGivenStartTagToItsEnd) {
  const std::string html = "<body><div><section><p>a</p></section></div></body>";
  EXPECT_EQ("", seamBalanceError(html, html.find("<section")));
  // Any start tag will do as the starting point, not just a section's.
  EXPECT_EQ("", seamBalanceError(html, html.find("<p>")));
  // The body, div, section and p start tags take 23 bytes, "a" one and "</p>" four, which puts
  // this end tag at 28. An end tag is no valid start, and neither is an offset past the 51 bytes
  // of text, as in the next check.
  EXPECT_EQ("no start tag at offset 28", seamBalanceError(html, html.find("</section")));
  EXPECT_EQ("no start tag at offset 100", seamBalanceError(html, 100));
}

}  // namespace
}  // namespace pagequilt::test
