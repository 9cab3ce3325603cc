#include "book/content/content.h"

#include <gtest/gtest.h>

#include "book/content/section_writer.h"

namespace pagequilt::book {
namespace {

// The content as a book with no template shows it: its block markers settled.
std::string contentOf(const std::string& source) {
  const html::Document page = std::move(std::get<html::Document>(html::parse(source)));
  class Plain : public MarkerResolver {
    void resolve(MarkerKind, std::size_t, std::string&) override {}
  } plain;
  std::string settled;
  settleMarkers(contentBytes(page, selectContent(page)), settled, plain);
  return settled;
}

// Navigation as generators write it goes; the text around it stays.
TEST(ContentTest, NavigationLeavesTheContent) {
  struct Case {
    const char* what;
    std::string page;
    std::string expected;
  } cases[] = {
      {"DocBook navigation header and footer",
       "<div class=\"navheader\"><table><tr><th colspan=3>2. Tools</th></tr><tr><td><a "
       "accesskey=\"p\" href=\"a.html\">Prev</a></td><th>Chapter 1</th><td><a accesskey=\"n\" "
       "href=\"c.html\">Next</a></td></tr></table><hr></div><div class=\"section\"><h2>Tools</h2>"
       "<p>Text.</p></div><div class=\"navfooter\"><hr><table><tr><td><a accesskey=\"p\" "
       "href=\"a.html\">Prev</a></td><td><a accesskey=\"u\" href=\"u.html\">Up</a></td><td><a "
       "accesskey=\"n\" href=\"c.html\">Next</a></td></tr><tr><td>Chapter 1. Start</td><td><a "
       "accesskey=\"h\" href=\"index.html\">Home</a></td><td>3. Seams</td></tr></table></div>",
       "<div class=\"section\"><h2>Tools</h2><p>Text.</p></div>"},
      {"main element only",
       "<div class=\"sidebar\">menu</div><main><h1>T</h1></main><footer>(c)</footer>",
       "<h1>T</h1>"},
      {"landmarks and scripts",
       "<div role=\"main\"><nav>a</nav><div role=\"navigation\">b</div><aside "
       "role=\"complementary\">c</aside><script>d()</script><p>kept</p></div>",
       "<p>kept</p>"},
      {"Halibut navigation paragraph",
       "<p><a href=\"a.html\">Previous</a> | <a href=\"index.html\">Contents</a> | <a "
       "href=\"c.html\">Next</a></p><hr><h1>Gates</h1>",
       "<hr><h1>Gates</h1>"},
      {"texinfo header inside the chapter",
       "<div class=\"chapter\"><div class=\"header\"><p>Next: <a href=\"b.html\" accesskey=\"n\" "
       "rel=\"next\">B</a>, Up: <a href=\"index.html\" accesskey=\"u\" rel=\"up\">Top</a></p></div>"
       "<h2>A</h2></div>",
       "<div class=\"chapter\"><h2>A</h2></div>"},
      {"a next link inside prose keeps the prose",
       "<p>Long text that explains a great many things about quilting, so that nobody would call "
       "it navigation, and then it says <a href=\"b.html\">next</a> and goes on for a while "
       "longer with more and more words, sentences and clauses about the seams.</p>",
       "<p>Long text that explains a great many things about quilting, so that nobody would call "
       "it navigation, and then it says <a href=\"b.html\">next</a> and goes on for a while "
       "longer with more and more words, sentences and clauses about the seams.</p>"},
      {"Doxygen's chain sentence",
       "<p>Text.</p><p>\nGo to the <a href=\"install.html\">next</a> section or return to the\n "
       "<a href=\"index.html\">index</a>.\n </p>",
       "<p>Text.</p>"},
      {"a heading whose text is a chain word",
       "<h2><a id=\"SEC1\">Contents</a></h2><h2><a href=\"#y\">Index</a></h2>"
       "<h3><a href=\"next.html\">Next steps</a></h3><p id=y>x</p>",
       "<h2><a id=\"SEC1\">Contents</a></h2><h2><a href=\"#y\">Index</a></h2>"
       "<h3><a href=\"next.html\">Next steps</a></h3><p id=y>x</p>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, contentOf("<!DOCTYPE html><body>" + c.page + "</body>"));
  }
}

// A link's words, title or target never take the text around it along: only
// a bar of nothing but chain links and separators is navigation.
TEST(ContentTest, ALinkThatReadsLikeNavigationKeepsItsText) {
  const std::string kept[] = {
      "<p>See the <a href=\"other.html\">Next</a> chapter.</p>",
      "<p>Tables and <a href=\"x.html#g\" title=\"Index (relation)\">indexes</a> are all "
      "relations.</p>",
      "<p><strong>See also:</strong> <a href=\"a.html\">index</a>, <a href=\"b.html\">find</a>."
      "</p>",
      "<p><a class=\"link\" href=\"deque.html#back\"><code><span class=\"identifier\">back"
      "</span></code></a>()</p>",
      "<p>Go <a href=\"up.html\" rel=\"up\">up</a> to the overview of the quilting frames.</p>",
      "<ul><li><a href=\"next.html\">Next</a> steps after the first seam</li></ul>",
      "<table><tr><td><a href=\"a.html\">abs</a></td><td>absolute value</td></tr><tr><td><a "
      "href=\"i.html\">index</a></td><td>where a value stands</td></tr></table>",
      "<p><code><a href=\"n.html\">next</a></code></p>",
      "<p>The <a class=\"el\" href=\"docblocks.html#cppblock\">next</a> section presents the "
      "various styles supported by doxygen.</p>",
  };
  for (const std::string& page : kept) {
    SCOPED_TRACE(page);
    EXPECT_EQ(page, contentOf("<!DOCTYPE html><body>" + page + "</body>"));
  }
}

// An index page's rows are its content, links and all, however many there are.
TEST(ContentTest, AnIndexPageKeepsEveryRow) {
  std::string rows;
  for (int i = 0; i < 922; ++i) {
    const std::string n = std::to_string(i);
    rows += "<tr><td><a href=\"node" + n + ".html#index-" + n + "\">entry " + n +
            "</a>:</td><td><a href=\"node" + n + ".html\">Section " + n + "</a></td></tr>";
  }
  const std::string index =
      "<div class=\"header\"><p>Previous: <a href=\"a.html\" accesskey=\"p\" rel=\"prev\">A"
      "</a>, Up: <a href=\"index.html\" accesskey=\"u\" rel=\"up\">Top</a></p></div>"
      "<h2>Index</h2><table class=\"index-cp\">" +
      rows + "</table>";
  const std::string content = contentOf("<!DOCTYPE html><body>" + index + "</body>");
  EXPECT_EQ("<h2>Index</h2><table class=\"index-cp\">" + rows + "</table>", content);
}

// Whatever the page leaves open or closes twice, the content closes what it
// opens and nothing else; tags and text keep the page's own bytes.
TEST(ContentTest, SectionsAreBalancedWithThePagesOwnBytes) {
  struct Case {
    const char* what;
    std::string page;
    std::string expected;
  } cases[] = {
      {"unclosed elements", "<div CLASS=x><p>a<ul><li>b",
       "<div CLASS=x><p>a</p><ul><li>b</li></ul></div>"},
      {"stray end tags", "</div><p>a</span></p></div></section>", "<p>a</p>"},
      {"stray end tag inside text", "a</div>b", "ab"},
      {"end tag of another heading", "<h2>x</h3>", "<h2>x</h2>"},
      {"lone end tags", "</p></br>", "<p></p><br>"},
      {"implied table rows", "<table><td>1</table>", "<table><td>1</td></table>"},
      {"misnested formatting", "<b>1<i>2</b>3</i>", "<b>1<i>2</i></b><i>3</i>"},
      {"entities and comments", "a &amp; &lt;b&gt;<!-- c --><pre>\n x</pre>",
       "a &amp; &lt;b&gt;<!-- c --><pre>\n x</pre>"},
      {"svg", "<svg><path d=\"M0\"/><g></svg>", "<svg><path d=\"M0\"/><g></g></svg>"},
      {"a comment never closed", "<p>a<!-- b", "<p>a<!-- b--></p>"},
      {"a bogus comment never closed", "<p>a<?php x", "<p>a<!--?php x--></p>"},
      // The parser records "</>" as part of what follows it; copied, that
      // comment would stand unclosed and swallow the rest of the book.
      {"a tag after </>", "<p></><x onclick=a>t</x>", "<p><x>t</x></p>"},
      {"a comment after </>", "<svg><g>x</g></><!--<script><<s/",
       "<svg><g>x</g><!--<script><<s/--></svg>"},
      {"plaintext, which nothing ends", "<plaintext>a</plaintext><b>",
       "<pre>a&lt;/plaintext&gt;&lt;b&gt;</pre>"},
      {"void elements", "<img src=a.png><br/><hr>", "<img src=a.png><br/><hr>"},
      // Written from the tree (the page holds a NUL), an SVG element the page
      // closed in its start tag is closed there again.
      {"a self-closed SVG element written anew", std::string("<svg/><style>a<b></style>") + '\0',
       "<svg/><style>a<b></style>"},
      // Gumbo makes a <p> inside SVG of a stray </p>; a browser reading
      // <p> there would end the SVG.
      {"an HTML element the parser left inside SVG", "<svg><g></p><b>x</b></g></svg>y",
       "<svg><g><p_></p_></g></svg><b>x</b>y"},
      // Gumbo would read everything after the inner select as the SVG one's.
      {"an SVG element named as an HTML select",
       "<svg><select id=s><foreignObject><select></select></foreignObject></select></svg>",
       "<svg><select_ id=\"s\"><foreignObject><select></select></foreignObject></select_></svg>"},
      {"CDATA in SVG", "<svg><![CDATA[a<b>]]></svg>", "<svg>a&lt;b&gt;</svg>"},
      {"CDATA never closed", "<svg><![CDATA[<p>", "<svg>&lt;p&gt;</svg>"},
      // <main> inside SVG is SVG's own element, never the content's root
      // (without its <svg> it would be read as HTML); its CDATA is written as
      // text, which means the same in SVG and outside it.
      {"CDATA in SVG", "<svg><main><![CDATA[<p>x]]></main></svg>",
       "<svg><main>&lt;p&gt;x</main></svg>"},
      {"script in every form",
       "<p onclick=\"a()\" ONMOUSEOVER=b() title=x>t</p><script>c()</script>"
       "<a href=\" java\tscript:d()\" href=ok.html>l</a><iframe srcdoc=\"<script>e()</script>\">"
       "</iframe><iframe src=\"data:text/html,<script>f()</script>\"></iframe>"
       "<svg><a xlink:href=\"javascript:g()\"><set attributeName=href to=\"javascript:h()\"/>"
       "</a><script>i()</script></svg><base href=\"http://evil/\">"
       "<meta http-equiv=refresh "
       "content=\"0;url=javascript:j()\"><noscript><p>shown</p></noscript>",
       "<p title=\"x\">t</p><a>l</a><iframe></iframe><svg><a><set attributeName=\"href\"/>"
       "</a></svg><p>shown</p>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, contentOf("<body>" + c.page));
  }
}

// The nearest wrappers of the content keep their classes, which themes
// style it by; the outer layout goes, and so do the wrappers' other attributes.
TEST(ContentTest, TheContentKeepsItsNearestWrappersClasses) {
  struct Case {
    const char* what;
    std::string body;
    std::string opening;
    std::string closing;
  } cases[] = {
      {"Read the Docs",
       "<div class=grid><div class=wrap><div class=rst-content><div role=main class=document>"
       "<p>x</p></div></div></div></div>",
       "<div class=\"wrap\"><div class=\"rst-content\"><div class=\"document\">",
       "</div></div></div>"},
      {"an article, and a class with a quote", "<article class='a\"b'><main id=m><p>x</main>",
       "<article class=\"a&quot;b\"><div>", "</div></article>"},
      {"the body itself", "<p>x</p>", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const html::Document page = std::move(std::get<html::Document>(html::parse("<body>" + c.body)));
    const ContentFrame frame = contentFrame(selectContent(page));
    EXPECT_EQ(c.opening, frame.opening);
    EXPECT_EQ(c.closing, frame.closing);
  }
}

}  // namespace
}  // namespace pagequilt::book
