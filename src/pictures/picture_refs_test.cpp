/*
 * Runs relocatePictures and stripPictures over tables of small page bodies and compares the
 * results exactly. Relocation is checked on two sides: the rewritten body, and the references
 * recorded in MergeState for the later gathering. Many rows hold broken markup, because both
 * functions search plain text and do not parse HTML, and the rows fix what they do with it.
 */
#include "pictures/picture_refs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pagequilt {
namespace {

struct RelocateCase {
  const char* name;
  bool remote;
  // Where the page came from: a directory for local rows, a URL or host for remote ones. It may be
  // empty for a local page, and the reference is then the source value alone.
  const char* base;
  std::string body;
  std::string expectedBody;
  // Compared as a whole list, so order and number count as well as content.
  std::vector<std::string> expectedRefs;
};

const RelocateCase kRelocateCases[] = {
    {"no picture", false, "docs", "<p>text</p>", "<p>text</p>", {}},
    {"tags and attributes in any case",
     false,
     "docs",
     R"(<IMG SRC="a/B.GIF"><iMg sRc="c.png">)",
     R"(<IMG SRC="pictures/B.GIF"><iMg sRc="pictures/c.png">)",
     {"docs/a/B.GIF", "docs/c.png"}},
    {"longer and shorter new sources in body order",
     false,
     "",
     R"(x<img src="a.gif">y<img alt="" src="very/long/path/to/b.gif" >z<img src="c/d.gif">)",
     R"(x<img src="pictures/a.gif">y<img alt="" src="pictures/b.gif" >z<img src="pictures/d.gif">)",
     {"a.gif", "very/long/path/to/b.gif", "c/d.gif"}},
    {"remote walks up one segment per ..",
     true,
     "http://127.0.0.1/x/a/b",
     R"(<img src="../img/p.gif"><img src="../../q.gif"><img src="r.gif">)",
     R"(<img src="pictures/p.gif"><img src="pictures/q.gif"><img src="pictures/r.gif">)",
     {"http://127.0.0.1/x/a/img/p.gif", "http://127.0.0.1/x/q.gif",
      "http://127.0.0.1/x/a/b/r.gif"}},
    {"remote walk past every slash leaves the base",
     true,
     "host",
     R"(<img src="../../p.gif">)",
     R"(<img src="pictures/p.gif">)",
     {"host/p.gif"}},
    {"remote http and https kept, HTTP relative",
     true,
     "http://127.0.0.1/d",
     R"(<img src="http://127.0.0.1/e/a.gif"><img src="https://127.0.0.1/b.gif"><img src="HTTP/c.gif"><img src="htt">)",
     R"(<img src="pictures/a.gif"><img src="pictures/b.gif"><img src="pictures/c.gif"><img src="pictures/htt">)",
     {"http://127.0.0.1/e/a.gif", "https://127.0.0.1/b.gif", "http://127.0.0.1/d/HTTP/c.gif",
      "http://127.0.0.1/d/htt"}},
    {"local http value joined like a path",
     false,
     "docs",
     R"(<img src="http://127.0.0.1/a.gif">)",
     R"(<img src="pictures/a.gif">)",
     {"docs/http://127.0.0.1/a.gif"}},
    {"backslashes stay in the file name",
     false,
     "docs",
     R"(<img src="sub/a\b.gif">)",
     R"(<img src="pictures/a\b.gif">)",
     {R"(docs/sub/a\b.gif)"}},
    {"src= is looked for beyond the tag",
     false,
     "",
     R"(<img alt="x"> <a src="p.gif">)",
     R"(<img alt="x"> <a src="pictures/p.gif">)",
     {"p.gif"}},
    {"no src= leaves the tag and ends",
     false,
     "",
     R"(<img src="a.gif"><img alt="x"><p>)",
     R"(<img src="pictures/a.gif"><img alt="x"><p>)",
     {"a.gif"}},
    {"a value runs to the next quote, wherever it is",
     false,
     "",
     R"(<img src="a.gif"><img src="b.gif><img src="c.gif">)",
     R"(<img src="pictures/a.gif"><img src="pictures/b.gif><img src="c.gif">)",
     {"a.gif", "b.gif><img src="}},
    {"no closing quote leaves the tag and ends",
     false,
     "",
     R"(<img src="a.gif"><img src="b.gif)",
     R"(<img src="pictures/a.gif"><img src="b.gif)",
     {"a.gif"}},
    {"src= at the very end", false, "", "<img src=", "<img src=", {}},
    {"opening quote at the very end", false, "", R"(<img src=")", R"(<img src=")", {}},
    {"empty value", false, "d", R"(<img src="">)", R"(<img src="pictures/">)", {"d/"}},
};

TEST(PictureRefsTest, RelocateCases) {
  for (const RelocateCase& c : kRelocateCases) {
    SCOPED_TRACE(c.name);
    // A new state for each row, since relocatePictures appends to pictureRefs.
    MergeState state;
    state.remoteMode = c.remote;
    state.baseLocation = c.base;
    // The function edits the body in place, so it gets a copy and the table stays constant.
    std::string body = c.body;
    relocatePictures(body, state);
    EXPECT_EQ(c.expectedBody, body);
    EXPECT_EQ(c.expectedRefs, state.pictureRefs);
    // Later pages may be resolved against the same state, so the base must come through unchanged.
    EXPECT_EQ(c.base, state.baseLocation);
  }
}

// One state carries the references of several pages. The second call must add to the list and not
// replace it, and a repeated picture is recorded each time, because dropping repeats is left to
// gatherPictures.
TEST(PictureRefsTest, RelocateAppendsInPageOrderAndKeepsRepeats) {
  MergeState state;
  state.baseLocation = "docs";
  std::string first = R"(<img src="a.gif"><img src="a.gif">)";
  std::string second = R"(<img src="b.gif">)";
  relocatePictures(first, state);
  relocatePictures(second, state);
  EXPECT_EQ((std::vector<std::string>{"docs/a.gif", "docs/a.gif", "docs/b.gif"}),
            state.pictureRefs);
}

struct StripCase {
  const char* name;
  std::string body;
  std::string expected;
};

// In "<i<img>mg>" the tag is found at index 2 and ends at index 6, so reading resumes at 7. "<i"
// and "mg>" are joined into "<img>", which stays because the search never goes back over kept
// text. Where no ">" follows a tag, the rest of the body counts as part of it and goes too.
const StripCase kStripCases[] = {
    {"no picture", "<p>text</p>", "<p>text</p>"},
    {"tags removed whole, text between kept",
     "a <IMG src=\"x.gif\" alt=\"1\">b\n<img src=\"y.gif\"><iMg>c", "a b\nc"},
    {"adjacent tags", "<img a><img b>", ""},
    {"an img without src=", "x<img alt=\"y\">z", "xz"},
    {"no closing > erases to the end", "keep<img src=\"a.gif\" alt", "keep"},
    {"a tag formed by the erase is not searched again", "<i<img>mg>", "<img>"},
};

TEST(PictureRefsTest, StripCases) {
  for (const StripCase& c : kStripCases) {
    SCOPED_TRACE(c.name);
    // stripPictures shortens the body in place, so each row works on a copy.
    std::string body = c.body;
    stripPictures(body);
    EXPECT_EQ(c.expected, body);
  }
}

}  // namespace
}  // namespace pagequilt
