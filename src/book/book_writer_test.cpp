#include "book/book_writer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "book/markers.h"

namespace pagequilt::book {
namespace {

// Resolves every marker to its kind and index, "[R7]".
struct Spelled : MarkerResolver {
  void resolve(MarkerKind kind, std::size_t index, std::string& out) override {
    // The value of a kind is its letter, so a resource marker with index 12 is spelled "[R12]".
    out += "[" + std::string(1, static_cast<char>(kind)) + std::to_string(index) + "]";
  }
};

std::string settled(const std::string& text) {
  Spelled resolver;
  std::string out;
  settleMarkers(text, out, resolver);
  return out;
}

// Text escapes the same wherever its special characters stand: first, last,
// side by side, or not at all.
TEST(BookWriterTest, TextEscapesEverySpecialCharacterWhereverItStands) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"&", "&amp;"},
      {"<a>", "&lt;a&gt;"},
      {"\"q\" & <b> ends with >", "&quot;q&quot; &amp; &lt;b&gt; ends with &gt;"},
      {"&&<<", "&amp;&amp;&lt;&lt;"},
      {"caf\xc3\xa9 '1'", "caf\xc3\xa9 '1'"},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(escaped, escapeHtml(text)) << text;
}

// What the writer emits for hostile text in each context can neither end
// that context nor forge a marker.
TEST(BookWriterTest, EachContextEscapesWhatWouldEndIt) {
  // Holds quotes, a tag, an ampersand, the end of a style element and bytes shaped like a marker.
  // The "L" also ends the hex escape before it, as it is no hex digit.
  const std::string hostile = "a\"b'<c>&d</style>\x01L1;";
  struct Case {
    const char* context;
    std::string written;
    std::string expected;
  } cases[] = {
      {"text",
       [&] {
         std::string out;
         BookWriter(out).text(hostile);
         return out;
       }(),
       "a&quot;b'&lt;c&gt;&amp;d&lt;/style&gt;\x01L1;"},
      {"attribute",
       [&] {
         std::string out;
         BookWriter(out).startTag("img").attribute("alt", hostile).endStartTag();
         return out;
       }(),
       "<img alt=\"a&quot;b'&lt;c&gt;&amp;d&lt;/style&gt;\x01L1;\">"},
      {"style text",
       [&] {
         std::string out;
         BookWriter(out).startTag("style").endStartTag().styleText(hostile).endTag("style");
         return out;
       }(),
       "<style>a\"b'<c>&d\\3c /style>\x01L1;</style>"},
      {"CSS string",
       [&] {
         std::string out;
         Value(hostile).writeInCssString(out);
         return out;
       }(),
       "a\\\"b\\'\\3c c>&d\\3c /style>\x01L1;"},
      {"names",
       [&] {
         // The names are built with explicit lengths, 7 and 10, because they hold NUL bytes, at
         // which a string made from a bare literal would stop.
         std::string out;
         BookWriter(out)
             .startTag(std::string("svg x\0>", 7))
             .attribute(std::string("\0on a=\"<'/", 10), "v")
             .endStartTag();
         return out;
       }(),
       "<svg_x__ _on_a_____=\"v\">"},
      {"comment",
       [&] {
         std::string out;
         BookWriter(out).comment("x-->y--");
         return out;
       }(),
       "<!--x- ->y- - -->"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.context);
    EXPECT_EQ(c.expected, settled(c.written)) << "the page's marker bytes come back as they were";
  }
}

TEST(BookWriterTest, ValuesHoldMarkersThatSettleInTheirContext) {
  Value value("a&b ");
  // The marker stands between two plain parts: the "&" before it must be escaped while the marker
  // itself stays whole.
  value.appendMarker(MarkerKind::kResource, 12).append("#x");
  std::string out;
  BookWriter(out).startTag("img").attribute("src", value).endStartTag();
  EXPECT_EQ("<img src=\"a&amp;b [R12]#x\">", settled(out));
}

TEST(MarkersTest, MarkersCutByTheEndOfAPieceWaitForTheNext) {
  std::string text = "x";
  appendMarker(text, MarkerKind::kLink, 345);
  // An escaped marker byte between two markers lets the cuts below fall inside an escape as well.
  appendEscapingMarkers(text, "\x01");
  appendMarker(text, MarkerKind::kStylesheet, 6);
  // Tries each split, with an empty first or second piece included. When the cut falls inside a
  // marker, the first call must stop before it, so that the second call, starting at the count of
  // used bytes, sees the marker whole.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    Spelled resolver;
    std::string out;
    const std::size_t used = settleMarkers(std::string_view(text).substr(0, cut), out, resolver);
    settleMarkers(std::string_view(text).substr(used), out, resolver);
    EXPECT_EQ("x[L345]\x01[S6]", out) << "cut at " << cut;
  }
}

// Spells markers, some of them as values that hold kMarker, and leaves out
// an even block where it stands again, as template blocks are kept only
// where they first stand.
struct Deciding : Spelled {
  void resolve(MarkerKind kind, std::size_t index, std::string& out) override {
    Spelled::resolve(kind, index, out);
    if (kind == MarkerKind::kResource) out += "\x01";
  }
  bool omitsBlock(std::size_t index) override {
    return index % 2 == 0 && !seen.insert(index).second;
  }
  std::set<std::size_t> seen;
};

// A block of the index holding the text, with what stands in its place.
std::string block(std::size_t index, const std::string& inside, const std::string& standIn) {
  std::string text;
  appendMarker(text, MarkerKind::kBlock, index);
  text += inside;
  appendMarker(text, MarkerKind::kBlockEnd, index);
  text += standIn;
  appendMarker(text, MarkerKind::kBlockStandInEnd, index);
  return text;
}

std::string marker(MarkerKind kind, std::size_t index) {
  std::string text;
  appendMarker(text, kind, index);
  return text;
}

TEST(MarkersTest, SettlingAllButBlocksFirstGivesWhatSettlingAtOnceGives) {
  std::string page = "a";
  appendEscapingMarkers(page, "\x01 kept as written\x01");
  const std::string link = marker(MarkerKind::kLink, 7);
  const std::string picture = marker(MarkerKind::kResource, 3);
  page += block(2, "nav " + link + picture, "<span id=x>" + link + "</span>");
  page += block(5, "own " + block(2, "inner" + link, "") + block(4, picture, "s"), "t");
  page += block(4, "again" + picture, "") + "z";
  page += marker(MarkerKind::kTitle, 1) + block(2, "third", "stand-in " + picture);
  const std::string text = page + page;

  Deciding atOnce;
  std::string expected;
  settleMarkers(text, expected, atOnce);
  ASSERT_NE(std::string::npos, expected.find("stand-in"));  // a block was left out
  ASSERT_NE(std::string::npos, expected.find("own"));       // and one kept

  // The first step in pieces cut anywhere, the second over what they give.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    Deciding first;
    std::string allButBlocks;
    const std::size_t used =
        settleAllButBlocks(std::string_view(text).substr(0, cut), allButBlocks, first);
    settleAllButBlocks(std::string_view(text).substr(used), allButBlocks, first);
    EXPECT_TRUE(first.seen.empty()) << "the first step decides no block";
    Deciding second;
    std::string out;
    settleMarkers(allButBlocks, out, second);
    EXPECT_EQ(expected, out) << "cut at " << cut;
  }
}

// Only a block's beginning marker counts, never a page's own bytes that
// spell one nor a marker the text's end cuts.
TEST(MarkersTest, HoldsBlockFindsOnlyTheBlocksPicked) {
  std::string spelled;
  appendEscapingMarkers(spelled,
                        "\x01"
                        "B4;");
  const std::string whole = block(3, "a", "") + block(4, "b", "");
  const struct {
    std::string text;
    bool holds;
  } cases[] = {
      {whole, true},    {block(3, "a", "") + marker(MarkerKind::kBlockEnd, 4), false},
      {spelled, false}, {marker(MarkerKind::kBlock, 4).substr(0, 3), false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.holds, holdsBlock(c.text, [](std::size_t index) { return index == 4; })) << c.text;
  }
}

}  // namespace
}  // namespace pagequilt::book
