/*
 * Checks the template blocks from end to end: small HTML bodies are parsed, their content is
 * selected, counted and written with markers, and the markers are then settled into the text a
 * reader would see. Counting has to be finished for all pages before the first one is settled,
 * since whether a block repeats depends on the number of pages. Another test asks for the
 * sentences about left-out navigation text, which need no settling. The last builds its marked
 * text by hand and settles it in two pieces, cut at each possible place.
 */
#include "book/content/template_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book/content/section_writer.h"
#include "book/markers.h"

namespace pagequilt::book {
namespace {

// Passes block questions on to a TemplateOmission, which remembers the blocks with words it has
// already let through. One instance therefore has to serve all pages of a book, in their order.
class OmittingResolver : public MarkerResolver {
 public:
  explicit OmittingResolver(const TemplateBlocks& blocks) : omission_(blocks) {}
  void resolve(MarkerKind, std::size_t, std::string&) override {}
  bool omitsBlock(std::size_t index) override { return omission_.omits(index); }

 private:
  TemplateOmission omission_;
};

// Each page's content as the book shows it once every page has been seen.
std::vector<std::string> booksContent(const std::vector<std::string>& bodies) {
  std::vector<html::Document> pages;
  std::vector<std::string> written;
  TemplateBlocks blocks;
  for (const std::string& body : bodies) {
    // std::get throws when the parse gave something other than a document, so a bad body ends the
    // test here. The content taken from pages.back() is used only within this round, before a
    // later push_back can move the documents.
    pages.push_back(std::move(std::get<html::Document>(html::parse("<body>" + body))));
    const PageContent content = selectContent(pages.back());
    blocks.countPage(content);
    written.push_back(contentBytes(pages.back(), content));
  }
  // Made once, after the counting loop: a new resolver for each page would forget what was shown,
  // and the licence would stay on all three pages instead of the first.
  OmittingResolver resolver(blocks);
  std::vector<std::string> shown;
  for (const std::string& page : written) {
    std::string settled;
    settleMarkers(page, settled, resolver);
    shown.push_back(settled);
  }
  return shown;
}

// The words are the same whichever page is current; only tags and the link differ, and the
// fingerprint ignores those. Outside links stand "Navigation" (10 visible characters) and the
// current entry (14): 24 is not above 40, so the block counts as having no words of its own and
// goes from the first page too.
std::string sidebar(int current) {
  std::string list = "<div class=\"side\"><h3>Navigation</h3><ul>";
  for (int page = 1; page <= 4; ++page) {
    const std::string name = "Chapter number " + std::to_string(page);
    list += page == current
                ? "<li class=\"current\"><strong>" + name + "</strong></li>"
                : "<li><a href=\"p" + std::to_string(page) + ".html\">" + name + "</a></li>";
  }
  return list + "</ul><form><input name=q></form></div>";
}

// What stands on half of the pages or more (and on three) is the site's
// template, the same or the same but for the current page's marking; a
// block of words of its own stays where it stands first; the rest is the
// pages' own.
TEST(TemplateBlocksTest, WhatStandsOnManyPagesIsTheTemplate) {
  // The texts sit on either side of the limits. "Parameters" has 10 visible characters, under the
  // 12 a block needs; the licence has 48 outside links, over 40, so it is kept once; the warning
  // stands on 3 of 7 pages, and 3 * 2 < 7; the two-page banner misses the minimum of three
  // sightings.
  struct Case {
    const char* what;
    std::vector<std::string> pages;
    std::vector<std::string> shown;
  } cases[] = {
      {"a sidebar that marks the current page goes from every page",
       {sidebar(1) + "<p>One's own text.</p>", sidebar(2) + "<p>Two's own text.</p>",
        sidebar(3) + "<p>Three's own text.</p>", sidebar(4) + "<p>Four's own text.</p>"},
       {"<p>One's own text.</p>", "<p>Two's own text.</p>", "<p>Three's own text.</p>",
        "<p>Four's own text.</p>"}},
      {"a licence stays once, where it first stands",
       {"<p>Page one.</p><p>Distributed under the Boost Software License, Version 1.0.</p>",
        "<p>Page two.</p><p>Distributed under the Boost Software License, Version 1.0.</p>",
        "<p>Page three.</p><p>Distributed under the Boost Software License, Version 1.0.</p>"},
       {"<p>Page one.</p><p>Distributed under the Boost Software License, Version 1.0.</p>",
        "<p>Page two.</p>", "<p>Page three.</p>"}},
      {"a block on fewer than half of the pages is the pages' own",
       {"<p>A shared warning.</p><p>a</p>", "<p>A shared warning.</p><p>b</p>",
        "<p>A shared warning.</p><p>c</p>", "<p>d</p>", "<p>e</p>", "<p>f</p>", "<p>g</p>"},
       {"<p>A shared warning.</p><p>a</p>", "<p>A shared warning.</p><p>b</p>",
        "<p>A shared warning.</p><p>c</p>", "<p>d</p>", "<p>e</p>", "<p>f</p>", "<p>g</p>"}},
      {"two pages cannot tell a template",
       {"<div>Site banner of the day</div><p>a</p>", "<div>Site banner of the day</div><p>b</p>"},
       {"<div>Site banner of the day</div><p>a</p>", "<div>Site banner of the day</div><p>b</p>"}},
      {"short repeated words are no block (a field list's 'Parameters')",
       {"<p>Parameters</p><p>a</p>", "<p>Parameters</p><p>b</p>", "<p>Parameters</p><p>c</p>"},
       {"<p>Parameters</p><p>a</p>", "<p>Parameters</p><p>b</p>", "<p>Parameters</p><p>c</p>"}},
      {"code is always the page's own",
       {"<pre>// In header: boost/array.hpp</pre>", "<pre>// In header: boost/array.hpp</pre>",
        "<pre>// In header: boost/array.hpp</pre>"},
       {"<pre>// In header: boost/array.hpp</pre>", "<pre>// In header: boost/array.hpp</pre>",
        "<pre>// In header: boost/array.hpp</pre>"}},
      {"Doxygen's chain sentence at the foot of every page",
       {"<p>a</p><p>Go to the <a href=\"b.html\">next</a> section or return to the <a "
        "href=\"index.html\">index</a>.</p>",
        "<p>b</p><p>Go to the <a href=\"c.html\">next</a> section or return to the <a "
        "href=\"index.html\">index</a>.</p>",
        "<p>c</p><p>Go to the <a href=\"d.html\">next</a> section or return to the <a "
        "href=\"index.html\">index</a>.</p>"},
       {"<p>a</p>", "<p>b</p>", "<p>c</p>"}},
      {"the ids of a block left out stand in its place",
       {"<div id=\"hd\">The site's own banner</div><p>a</p>",
        "<div id=\"hd\">The site's own banner</div><p>b</p>",
        "<div id=\"hd\">The site's own banner</div><p>c</p>"},
       {"<span id=\"hd\"></span><p>a</p>", "<span id=\"hd\"></span><p>b</p>",
        "<span id=\"hd\"></span><p>c</p>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.shown, booksContent(c.pages));
  }
}

// Text of a page's own in what is left out as navigation is told of; the
// template's (a blurb on every page) and links are not.
TEST(TemplateBlocksTest, OwnTextLeftOutAsNavigationIsToldOf) {
  // With 51 visible characters outside links it is long enough to be recorded as left-out text, so
  // what keeps it out of the sentences is its standing on all three pages.
  const std::string blurb =
      "<p>Quilts is an elegant and simple library for sewing, for people.</p>";
  const std::string pages[] = {
      "<nav>" + blurb +
          "<ul><li><a href=\"a.html\">A long entry of the page's list</a></li></ul>"
          "</nav><main><p>a</p></main>",
      "<nav>" + blurb +
          "<p>Only this page says, in its sidebar, that seams are sewn twice.</p>"
          "</nav><main><p>b</p></main>",
      "<nav>" + blurb +
          "</nav><main><p>c</p></main><footer><div>Written beside the main "
          "element of the third page only, a note of its own.</div></footer>",
  };
  TemplateBlocks blocks;
  std::size_t number = 0;
  for (const std::string& body : pages) {
    const html::Document page = std::move(std::get<html::Document>(html::parse("<body>" + body)));
    // The name and the excerpt are kept as strings, so the page may go at the end of each round.
    blocks.countPage(selectContent(page), "p" + std::to_string(++number) + ".html");
  }
  // Excerpts are cut after 60 bytes, here in the middle of a word, and then get the ellipsis. Both
  // records are named, so no closing sentence with the total follows.
  EXPECT_EQ((std::vector<std::string>{
                "The page \"p2.html\" has text of its own in its navigation, which the book "
                "leaves out: \"Only this page says, in its sidebar, that seams are sewn twi…\"",
                "The page \"p3.html\" has text of its own in its navigation, which the book "
                "leaves out: \"Written beside the main element of the third page only, a no…\""}),
            blocks.leftOutText());
}

// A block left out may end in a later piece of the text being settled.
TEST(TemplateBlocksTest, ABlockLeftOutAcrossPiecesIsLeftOutWhole) {
  class OmitAll : public MarkerResolver {
    void resolve(MarkerKind, std::size_t, std::string&) override {}
    bool omitsBlock(std::size_t) override { return true; }
  } resolver;
  std::string text = "a";
  appendMarker(text, MarkerKind::kBlock, 7);
  text += "left out";
  appendMarker(text, MarkerKind::kBlock, 7);
  text += "nested";
  appendMarker(text, MarkerKind::kBlockEnd, 7);
  appendMarker(text, MarkerKind::kBlockStandInEnd, 7);
  appendMarker(text, MarkerKind::kBlockEnd, 7);
  text += "<span id=x></span>";
  appendMarker(text, MarkerKind::kBlockStandInEnd, 7);
  text += "b";
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::string pending = text.substr(0, cut);
    std::string out;
    // The returned count is the part already dealt with; the rest, such as half a marker, stays in
    // front of the next piece.
    pending.erase(0, settleMarkers(pending, out, resolver));
    pending += text.substr(cut);
    settleMarkers(pending, out, resolver);
    EXPECT_EQ("a<span id=x></span>b", out);
  }
}

}  // namespace
}  // namespace pagequilt::book
