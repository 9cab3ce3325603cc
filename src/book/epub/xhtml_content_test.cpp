/*
 * Feeds small HTML fragments through the parser and the XHTML writer and compares the result,
 * character by character, with a literal. Tables hold the cases and the tests loop over them; the
 * rewriter is null throughout, so links, ids and resources take the writer's own fallback paths.
 * Template blocks need a second step: the writer leaves markers in its output, and that one text
 * is then settled twice, once with the blocks kept and once without them. The remaining tests call
 * helpers directly: content models, XML names and ids, escaping and media type sniffing.
 */
#include "book/epub/xhtml_content.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "book/epub/content_model.h"
#include "book/markers.h"
#include "book/resources/media_type.h"
#include "core/text.h"

namespace pagequilt::book {
namespace {

// The body of the page as XHTML, with no rewriting.
std::string xhtmlOf(const std::string& body, XhtmlFeatures* features = nullptr) {
  // The fragment stands in a complete document, so the parser repairs what a case leaves open
  // before the writer sees it: a p without an end tag is closed, and a row directly in a table
  // gains its tbody.
  auto parsed = html::parse("<!DOCTYPE html><html><body>" + body + "</body></html>");
  // A reference into parsed, which must therefore live until the output is written; std::get
  // throws if the parse gave no document.
  const html::Document& page = std::get<html::Document>(parsed);
  PageContent content;
  // Only the root is set. With no dropped nodes and no template blocks the writer emits no block
  // markers, so out can be compared as it stands, without settling.
  content.root = page.body();
  std::string out;
  XmlWriter writer(out);
  const XhtmlFeatures used = writeXhtmlContent(content, nullptr, writer);
  if (features != nullptr) *features = used;
  return out;
}

// One row of a table: what names the case in a failure message, html is the inside of a body, and
// xhtml is the exact output, attribute order and spacing included.
struct Case {
  const char* what;
  const char* html;
  const char* xhtml;
};

// Cases where the source is valid or merely old. A mapped element leaves no trace of its old name
// (font becomes a plain span), unlike an unknown one, which keeps it as a class. In the list that
// ends in a term, closing the dt for c marks the dl as waiting for a description, and leaving the
// dl then writes the empty dd before its end tag. For pre, the parser itself drops the first line
// break, so two in the source leave one.
const Case kCases[] = {
    {"void elements are closed", "a<br>b<img src=x.png alt=''><hr>",
     "a<br/>b<img src=\"x.png\" alt=\"\"/><hr/>"},
    {"named entities become characters", "<p>&copy; &nbsp;&amp; &lt;b&gt; &notin;",
     "<p>\u00a9 \u00a0&amp; &lt;b&gt; \u2209</p>"},
    {"attributes are quoted and escaped", "<p title='say \"hi\" & <go>' class=a>x</p>",
     "<p title=\"say &quot;hi&quot; &amp; &lt;go&gt;\" class=\"a\">x</p>"},
    {"an unquoted attribute and one without a value", "<input disabled value=a&amp;b>",
     "<input disabled=\"\" value=\"a&amp;b\"/>"},
    {"implied elements are written", "<table><tr><td>1</table>",
     "<table><tbody><tr><td>1</td></tr></tbody></table>"},
    {"CDATA in SVG becomes text", "<svg><text><![CDATA[a<b]]></text></svg>",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" "
     "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><text>a&lt;b</text></svg>"},
    {"SVG keeps its mixed-case names and xlink attributes",
     "<svg viewbox='0 0 1 1'><lineargradient id=g></lineargradient>"
     "<use xlink:href='#g'/></svg>",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
     "viewBox=\"0 0 1 1\"><linearGradient id=\"g\"/>"
     "<use xlink:href=\"#g\"/></svg>"},
    {"MathML gets its namespace", "<math><mi>x</mi><mspace/></math>",
     "<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><mi>x</mi><mspace/></math>"},
    {"HTML inside SVG returns to the XHTML namespace",
     "<svg><foreignObject><p>t</p></foreignObject></svg>",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
     "<foreignObject><p xmlns=\"http://www.w3.org/1999/xhtml\">t</p></foreignObject></svg>"},
    {"names that are no XML names are left out", "<p a:b=1 title=2 xmlns=y>t</p>",
     "<p title=\"2\">t</p>"},
    {"ids are made valid XML", "<p id='1 a'>t</p><p id='x:y'>u</p>",
     "<p id=\"_1_a\">t</p><p id=\"x_y\">u</p>"},
    {"control characters are the parser's replacement characters",
     "<p>a\x01\x0b"
     "b\r\nc</p>",
     "<p>a\uFFFD\uFFFD"
     "b\nc</p>"},
    {"comments, scripts and styles are left out",
     "<!-- c --><script>x<y</script><style>p{}</style><p>t</p>", "<p>t</p>"},
    {"obsolete elements are mapped", "<center><font color=red>a</font><tt>b</tt></center>",
     "<div><span>a</span><code>b</code></div>"},
    {"presentational attributes are dropped",
     "<table border=1 cellpadding=2 summary=s><tr><td align=left width=3>a</table>",
     "<table border=\"1\"><tbody><tr><td>a</td></tr></tbody></table>"},
    {"an old named anchor becomes an id", "<a name=top></a><a name=x id=y></a>",
     "<a id=\"top\"></a><a id=\"y\"></a>"},
    {"a list that ends in a term gets a description", "<dl><dt>a<dd>b<dt>c</dl>",
     "<dl><dt>a</dt><dd>b</dd><dt>c</dt><dd></dd></dl>"},
    {"terms outside a list stand alone", "<div><dt>a</dt><dd>b</dd></div>",
     "<div><div>a</div><div>b</div></div>"},
    {"event handlers and script links are dropped",
     "<a href='javascript:go()' onclick='go()'>x</a>", "<a>x</a>"},
    {"text of pre keeps its leading line break", "<pre>\n\nx</pre>", "<pre>\nx</pre>"},
    {"style attributes lose what EPUB forbids",
     "<p style='direction: rtl; color: red; *zoom: 1'>t</p>", "<p style=\" color: red; \">t</p>"},
};

// What the content models forbid, repaired in the one pass.
const Case kRepairs[] = {
    {"a list that begins with a description gets a term", "<dl><dd>b</dd><dt>c<dd>d</dl>",
     "<dl><dt></dt><dd>b</dd><dt>c</dt><dd>d</dd></dl>"},
    {"other content in a term list becomes a description", "<dl><dt>a</dt><p>b</p>t</dl>",
     "<dl><dt>a</dt><dd><p>b</p></dd><dd>t</dd></dl>"},
    {"a pre inside a pre becomes a span", "<pre>a<pre>b</pre>c</pre>",
     "<pre>a<span class=\"pre\">b</span>c</pre>"},
    {"a block inside phrasing becomes a span, its blocks too",
     "<code><div class=x><p>t</p></div></code>",
     "<code><span class=\"div x\"><span class=\"p\">t</span></span></code>"},
    {"an unknown element is a div among blocks, a span in phrasing",
     "<h7>h</h7><p><x-y>t</x-y></p>",
     "<div class=\"h7\">h</div><p><span class=\"x-y\">t</span></p>"},
    {"a name that is no XML name is an unknown element", "<x\u00d7y>t</x\u00d7y>",
     "<div class=\"x\u00d7y\">t</div>"},
    {"text and elements directly in a list become items", "<ul>t<li>a</li><p>b</p></ul>",
     "<ul><li>t</li><li>a</li><li><p>b</p></li></ul>"},
    {"an item outside a list stands alone", "<li>a</li>", "<div>a</div>"},
    {"an area without a link is left out",
     "<map name=m><area alt='' coords='1,2,3,4'><area href=a alt=''></map>",
     "<map name=\"m\"><area href=\"a\" alt=\"\"/></map>"},
    {"a no-break or ideographic space taken into a name drops the attribute",
     "<p title='t'\u00a0lang=en\u3000dir=ltr>x</p>", "<p title=\"t\">x</p>"},
    {"values the schema refuses are fixed or dropped",
     "<p lang=en_US dir=LTR hidden=true tabindex=x>t</p><img src=a.png width=50% height=20px>",
     "<p lang=\"en-US\" dir=\"ltr\" hidden=\"\">t</p>"
     "<img src=\"a.png\" height=\"20\" alt=\"\"/>"},
    {"attributes an element does not take are dropped", "<div name=n align=left foo=1>t</div>",
     "<div>t</div>"},
    {"what shows without script is content", "<noscript><p>shown</p></noscript>", "<p>shown</p>"},
    {"a link of a scheme e-readers do not know is text", "<a href='irc://x'>x</a>", "<a>x</a>"},
    {"an object that shows a picture is an img", "<object type=image/svg+xml data=f.svg>f</object>",
     "<img src=\"f.svg\" alt=\"\"/>"},
    {"MathML declares the xlink prefix it uses", "<math><mi xlink:href='#a'>x</mi></math>",
     "<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><mi "
     "xmlns:xlink=\"http://www.w3.org/1999/xlink\" xlink:href=\"#a\">x</mi></math>"},
    {"SVG elements without an XML name are left out", "<svg><a:b>t</a:b><g/></svg>",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" "
     "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><g/></svg>"},
};

// The repairs depend on the innermost open element. In the code example the div is no phrasing
// content, so it becomes a span with the classes "div x"; that span again admits only phrasing, so
// the p inside becomes a span of class "p". In the term list with a p and then bare text, each
// gets its own dd, and no empty dt comes between them because the list remembers that its last
// child was a description.
TEST(XhtmlContentTest, RepairsWhatTheContentModelsForbid) {
  for (const Case& c : kRepairs) {
    // The trace names the failing row, and EXPECT rather than ASSERT lets the rows after it run
    // too.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.xhtml, xhtmlOf(c.html));
  }
}

// The safety policy the HTML book applies, in the e-book: handlers and
// script URLs of HTML, SVG and MathML alike.
const Case kHostile[] = {
    {"SVG and MathML handlers", "<svg onload=x()><rect onclick=y()/></svg><math onclick=z()/>",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
     "<rect/></svg><math xmlns=\"http://www.w3.org/1998/Math/MathML\"/>"},
    {"script URLs in other spellings",
     "<a href=' JavaScript:x()'>a</a><a href='java&#9;script:x()'>b</a>"
     "<a href='vbscript:x'>c</a><a href='jav&#x0A;ascript&colon;x'>d</a>",
     "<a>a</a><a>b</a><a>c</a><a>d</a>"},
    {"a form's action and a button's formaction",
     "<form action='javascript:x()'><button formaction='JAVASCRIPT:y()'>b</button></form>",
     "<form><button>b</button></form>"},
    {"SVG links and animations",
     "<svg><a xlink:href='javascript:x()'><set attributeName=href "
     "to='javascript:y()'/><animate attributeName=href values='a;javascript:z()'/>"
     "<set attributeName=onclick to=w()/></a></svg>",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
     "<a><set attributeName=\"href\"/><animate attributeName=\"href\"/></a></svg>"},
};

// An element usually survives and loses only the attribute that would run script. The exception is
// the set element that animates onclick: it goes whole, while those that animate href stay without
// their to or values. Character references are decoded by the parser first, so a tab or line break
// inside the scheme name reaches the check as a real character and must still be recognised.
TEST(XhtmlContentTest, KeepsNoScript) {
  for (const Case& c : kHostile) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.xhtml, xhtmlOf(c.html));
  }
}

// Template blocks (here the elements of class "tpl"), kept and left out:
// both are valid XHTML where they stand, and a left-out block's ids stay.
struct BlockCase {
  // The label of the case, shown when one of its two comparisons fails.
  const char* what;
  const char* html;
  const char* kept;
  const char* leftOut;
};

const BlockCase kBlocks[] = {
    {"a block's ids stand in its place", "<div class=tpl id=a><p id=b>x</p></div><p>y</p>",
     "<div class=\"tpl\" id=\"a\"><p id=\"b\">x</p></div><p>y</p>",
     "<span id=\"a\"></span><span id=\"b\"></span><p>y</p>"},
    {"a block without ids leaves nothing", "<p>x</p><div class=tpl>n</div>",
     "<p>x</p><div class=\"tpl\">n</div>", "<p>x</p>"},
    {"a block wrapped in a list item goes with its item",
     "<ul><li>a</li><div class=tpl>n</div></ul>",
     "<ul><li>a</li><li><div class=\"tpl\">n</div></li></ul>", "<ul><li>a</li></ul>"},
    {"in a list, ids stand in on a hidden item", "<ul><li class=tpl id=c>x</li><li>y</li></ul>",
     "<ul><li class=\"tpl\" id=\"c\">x</li><li>y</li></ul>",
     "<ul><li hidden=\"hidden\"><span id=\"c\"></span></li><li>y</li></ul>"},
    {"in a <dl>, the block goes with the term made for it",
     "<dl><div class=tpl>n</div><dd>d</dd></dl>",
     "<dl><dt></dt><dd><div class=\"tpl\">n</div></dd><dt></dt><dd>d</dd></dl>",
     "<dl><dt></dt><dd>d</dd></dl>"},
    {"in a <dl>, ids stand in on a group of their own",
     "<dl><dt>t</dt><div class=tpl id=e>n</div></dl>",
     "<dl><dt>t</dt><dd><div class=\"tpl\" id=\"e\">n</div></dd></dl>",
     "<dl><dt>t</dt><dd><span id=\"e\"></span></dd></dl>"},
    {"a block in a block, left out with it",
     "<div class=tpl><div class=tpl><a name=f></a>x</div></div>",
     "<div class=\"tpl\"><div class=\"tpl\"><a id=\"f\"></a>x</div></div>",
     "<span id=\"f\"></span>"},
};

// Writes each case once and settles the same marked text both ways, which shows that the choice
// can wait until after the writing.
TEST(XhtmlContentTest, WritesTemplateBlocksBetweenTheirMarkers) {
  class Settle : public MarkerResolver {
   public:
    explicit Settle(bool omit) : omit_(omit) {}
    // Nothing to fill in: with a null rewriter the writer puts only block markers into the text.
    void resolve(MarkerKind, std::size_t, std::string&) override {}
    // The index is ignored, so nested blocks are kept or left out together.
    bool omitsBlock(std::size_t) override { return omit_; }

   private:
    bool omit_;
  };
  for (const BlockCase& c : kBlocks) {
    SCOPED_TRACE(c.what);
    // Body and html are left unclosed here; the parser ends them at the end of the input.
    auto parsed = html::parse(std::string("<!DOCTYPE html><html><body>") + c.html);
    const html::Document& page = std::get<html::Document>(parsed);
    PageContent content;
    content.root = page.body();
    html::walk(page.body(), [&](html::Node node) {
      const auto classes = node.attribute("class");
      // The right side of the assignment is evaluated before the left one inserts the entry, so
      // the first block gets index 0, the next 1, and so on.
      if (classes && hasToken(*classes, "tpl")) content.blocks[node.id()] = content.blocks.size();
      // Going on into the children is what finds a block inside a block.
      return true;
    });
    std::string marked;
    XmlWriter writer(marked);
    writeXhtmlContent(content, nullptr, writer);
    for (const bool omit : {false, true}) {
      Settle settle(omit);
      std::string settled;
      // The returned size must be the full length of the marked text, not just a part of it.
      EXPECT_EQ(marked.size(), settleMarkers(marked, settled, settle));
      EXPECT_EQ(omit ? c.leftOut : c.kept, settled);
    }
  }
}

// The names a and wbr probe the two ends of an alphabetical table. The other checks pin what the
// writer decides by: p is known but not phrasing, so it becomes a span inside phrasing, while h7
// is unknown and becomes a div or a span by its context.
TEST(ContentModelTest, TheTableIsSortedAndKnowsHtml) {
  EXPECT_TRUE(elementModel("a").known);
  EXPECT_TRUE(elementModel("wbr").known);
  EXPECT_TRUE(elementModel("p").known && !elementModel("p").phrasing);
  EXPECT_TRUE(elementModel("span").phrasing);
  EXPECT_FALSE(elementModel("h7").known);
  // The writer finds the list it must give missing terms and descriptions to by this value.
  EXPECT_EQ(Children::kTermGroups, elementModel("dl").children);
}

TEST(XhtmlContentTest, WritesEachCaseAsXhtml) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.xhtml, xhtmlOf(c.html));
  }
}

TEST(XhtmlContentTest, SaysWhichForeignMarkupItUses) {
  XhtmlFeatures features;
  xhtmlOf("<p>t</p>", &features);
  EXPECT_FALSE(features.svg || features.mathml);
  // The same object is overwritten whole by the second call. Empty elements count as well, since
  // the flag is set when the element is opened, whatever it holds.
  xhtmlOf("<svg></svg><math></math>", &features);
  EXPECT_TRUE(features.svg && features.mathml);
}

TEST(XmlWriterTest, MakesIdsValidXmlNames) {
  EXPECT_EQ("intro", xmlId("intro"));
  // A digit may not begin an XML name, so an underscore goes before it; the hyphen and the dot are
  // allowed further on and stay.
  EXPECT_EQ("_2-a.b", xmlId("2-a.b"));
  // An XML name needs at least one character, so an empty id becomes a lone underscore.
  EXPECT_EQ("_", xmlId(""));
  EXPECT_EQ("caf\u00e9_x", xmlId("caf\u00e9 x"));
}

TEST(XmlWriterTest, KnowsXmlNames) {
  EXPECT_TRUE(isXmlName("caf\u00e9"));
  // The middle dot is a name character in XML, though not one that may begin a name.
  EXPECT_TRUE(isXmlName("a\u00b7b"));
  EXPECT_FALSE(isXmlName("x\u00d7y"));
  EXPECT_FALSE(isXmlName("\u00a0lang"));
  EXPECT_FALSE(isXmlName("a\u3000b"));
  // XML itself would take the colon, but here it is refused: a prefix would need a namespace
  // declaration.
  EXPECT_FALSE(isXmlName("a:b"));
  // The multiplication sign is two bytes in UTF-8 yet gives one underscore: replacement goes by
  // character, not by byte.
  EXPECT_EQ("x_y", xmlId("x\u00d7y"));
}

TEST(XmlWriterTest, LeavesOutWhatXmlCannotHold) {
  std::string out;
  // The literal is split after \x01 because a hex escape takes in each hex digit that follows, and
  // b is one.
  XmlWriter(out)
      .text(
          "a\x01"
          "b\xff\xef\xbf\xbe<\r\n")
      .attribute("t", "\x02\"");
  // The control characters vanish from text and attribute alike, the stray byte 0xFF and the
  // noncharacter U+FFFE together leave a single U+FFFD, and the carriage return before the line
  // feed is gone.
  EXPECT_EQ("ab\uFFFD&lt;\n t=\"&quot;\"", out);
}

TEST(MediaTypeTest, TrustsSignaturesOverNames) {
  EXPECT_EQ("image/png", sniffMediaType("logo", "\x89PNG\r\n\x1A\nrest"));
  // The bytes win over the name: a JPEG called x.png is still a JPEG.
  EXPECT_EQ("image/jpeg", sniffMediaType("x.png", "\xFF\xD8\xFF\xE0"));
  EXPECT_EQ("image/gif", sniffMediaType("x", "GIF89a..."));
  // The length is given because the data holds null bytes; a view made from the bare literal would
  // end after five characters.
  EXPECT_EQ("image/webp", sniffMediaType("x", std::string_view("RIFF\x10\0\0\0WEBPVP8 ", 16)));
  EXPECT_EQ("font/woff2", sniffMediaType("f", "wOF2...."));
  EXPECT_EQ("image/svg+xml", sniffMediaType("i", "<?xml version='1.0'?>\n<svg xmlns=''/>"));
  // An svg tag quoted inside a style sheet must not turn it into a picture.
  EXPECT_EQ("text/css", sniffMediaType("a.css", "body{background:url(\"<svg\")}"));
  EXPECT_EQ("application/octet-stream", sniffMediaType("data", "plain"));
  // An error page saved under a picture's name gets the generic type, since its content
  // contradicts the extension.
  EXPECT_EQ("application/octet-stream", sniffMediaType("logo.png", "<html>404</html>"));
  EXPECT_EQ("application/octet-stream", sniffMediaType("a.css", "\n<!DOCTYPE html><p>"));
  EXPECT_EQ("application/octet-stream", sniffMediaType("a.svg", "<html>no picture</html>"));
  EXPECT_TRUE(isCoreMediaType("font/woff2"));
  // Being recognised is not being core: WebP is sniffed above, yet it is not in the core set.
  EXPECT_FALSE(isCoreMediaType("image/webp"));
}

}  // namespace
}  // namespace pagequilt::book
