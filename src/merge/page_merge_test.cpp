/*
 * Feeds small pages to mergePage and compares the merged document byte for byte, along with the
 * state left behind and the messages on standard output. The Merge helper carries one state and
 * one document from page to page, so a test can check what a later page takes over from an earlier
 * one. Page texts are given directly, and each test names the next page itself instead of
 * following pageRef.
 */
#include "merge/page_merge.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/messages.h"

namespace pagequilt {
namespace {

// Expected once per document, since mergePage writes it only while linksFollowed is 0.
const std::string kComment = test::kGeneratorCommentLine;

// Its next link stands in the foot, so the head is written out as well.
const std::string kPage1 =
    "<html><head><title>T</title></head><body>\n"
    "<h1>Title</h1>\n"
    "<hr>\n"
    "Text one\n"
    "<hr>\n"
    "<a href=\"p2.html\">next</a>\n"
    "</body></html>\n";

// Its only link reads "prev", so the chain ends here.
const std::string kPage2 =
    "<html><head><title>T2</title></head><body>\n"
    "<a href=\"p1.html\">prev</a>\n"
    "<hr>\n"
    "Text two\n"
    "<hr>\n"
    "</body></html>\n";

// Merges pages in order as the page loop would, following each next link.
struct Merge {
  // Only targets of followed links enter mergedPages here; the helper does not add the page being
  // merged.
  MergeState state;
  RunSettings settings;
  std::ostringstream doc;
  std::string messages;

  void page(const std::string& name, const std::string& text) {
    state.pageName = name;
    // mergePage quotes this reference in its messages and then replaces it with the next target or
    // clears it.
    state.pageRef = "docs/" + name;
    ::testing::internal::CaptureStdout();
    mergePage(text, state, settings, doc);
    // Holds standard output only; the note about an unseen next page goes to standard error and is
    // not collected.
    messages += ::testing::internal::GetCapturedStdout();
  }
};

TEST(MergePageTest, WorkedExampleByteForByte) {
  Merge merge;
  merge.page("p1.html", kPage1);
  EXPECT_EQ("p2.html", merge.state.pageRef);
  merge.page("p2.html", kPage2);
  EXPECT_EQ("", merge.state.pageRef);
  EXPECT_EQ(1u, merge.state.linksFollowed);
  // The opening appears twice, once by itself and once as the start of the head. The blank lines
  // arise because the head and each body already end in a line break and get one more.
  EXPECT_EQ(kComment +
                "<html><head><title>T</title></head><body>\n"
                "<a name=\"p1.html\"></a>\n"
                "<html><head><title>T</title></head><body>\n"
                "<h1>Title</h1>\n"
                "\n"
                "<hr>\n"
                "Text one\n"
                "\n"
                "<a name=\"p2.html\"></a>\n"
                "<hr>\n"
                "Text two\n"
                "\n"
                "<hr>\n"
                "</body></html>",
            merge.doc.str());
  EXPECT_EQ("", merge.messages);
}

TEST(MergePageTest, NextLinkInTheHeadKeepsTheHeadOut) {
  Merge merge;
  merge.page("p1.html", "<html><body>\n<a href=\"p2.html\">Next</a>\n<hr>\nText one\n<hr>\nfoot\n");
  EXPECT_EQ("p2.html", merge.state.pageRef);
  // The body follows the anchor directly, and no closing tags appear because another page is still
  // to come.
  EXPECT_EQ(kComment + "<html><body>\n<a name=\"p1.html\"></a>\n<hr>\nText one\n\n",
            merge.doc.str());
}

TEST(MergePageTest, HeadLinkWinsOverFootAndTheLaterOfTwoHeadLinksIsTaken) {
  Merge merge;
  merge.page("p1.html",
             "<a href=\"a.html\">next</a><a href=\"b.html\">next</a><hr>x<hr>"
             "<a href=\"c.html\">next</a>");
  EXPECT_EQ("b.html", merge.state.pageRef);
}

TEST(MergePageTest, UpperCaseBodyTagGivesAnEmptyOpening) {
  Merge merge;
  merge.page("p1.html", "<HTML><BODY>\n<hr>\nText\n<hr>\n");
  // The first line after the comment is blank: the opening is empty, but its line break is still
  // written.
  EXPECT_EQ(kComment + "\n<a name=\"p1.html\"></a>\n<hr>\nText\n\n<hr>\n</body></html>",
            merge.doc.str());
}

TEST(MergePageTest, SeparatorsInAnyCaseAndTheFirstTagClosesTheDocument) {
  Merge merge;
  merge.page("p1.html", "<body>h<HR SIZE=\"2\">one<hr />two<Hr>foot<a href=\"p2.html\">next</a>");
  // The first page's tag is kept for the whole chain; "<hR>" on the second page does not replace
  // it, so the document closes with "<HR SIZE="2">".
  EXPECT_EQ("<HR SIZE=\"2\">", merge.state.separatorTag);
  merge.page("p2.html", "<hR>three<hr>");
  EXPECT_EQ(kComment +
                "<body>\n<a name=\"p1.html\"></a>\n<body>h\n<HR SIZE=\"2\">one<hr />two\n"
                "<a name=\"p2.html\"></a>\n<hR>three\n<HR SIZE=\"2\">\n</body></html>",
            merge.doc.str());
  EXPECT_EQ(1u, merge.state.linksFollowed);
}

// One separator counts as both first and last, and none gives npos for both, so the same equality
// test catches either case. The tag is stored before that test, which is why the cases with one
// separator still leave it in the state; lacking a ">", the tag runs to the end of the text.
TEST(MergePageTest, PagesThatCannotBeSplitEndTheChainWithTheirMessage) {
  struct Case {
    std::string text;
    std::string message;
    std::string separatorTag;
  };
  const Case cases[] = {
      {"<body>no separator at all",
       "Could not find the separator tag \"<hr>\" in the file \"docs/p1.html\". Abort.\n", ""},
      {"<body>only <hr class=\"x\"> one",
       "Could not find two different separator tags \"<hr>\" in the file \"docs/p1.html\". "
       "Abort.\n",
       "<hr class=\"x\">"},
      {"<body>one <hr without end",
       "Could not find two different separator tags \"<hr>\" in the file \"docs/p1.html\". "
       "Abort.\n",
       "<hr without end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Merge merge;
    merge.page("p1.html", c.text);
    EXPECT_EQ(c.message, merge.messages);
    EXPECT_EQ("", merge.state.pageRef);
    EXPECT_EQ(c.separatorTag, merge.state.separatorTag);
    // Opening and anchor are written before the page is split, and nothing follows them, not even
    // closing tags.
    EXPECT_EQ(kComment + "<body>\n<a name=\"p1.html\"></a>\n", merge.doc.str());
  }
}

TEST(MergePageTest, SecondPageWithoutSeparatorEndsWithItsAnchor) {
  Merge merge;
  merge.page("p1.html", kPage1);
  merge.page("p2.html", "<body>nothing here");
  EXPECT_EQ(1u, merge.state.linksFollowed);
  const std::string doc = merge.doc.str();
  const std::string anchor = "\n<hr>\nText one\n\n<a name=\"p2.html\"></a>\n";
  // Compares just the tail: the first page's body, then the second page's anchor as the very last
  // line.
  EXPECT_EQ(anchor, doc.substr(doc.size() - anchor.size()));
  EXPECT_EQ("Could not find the separator tag \"<hr>\" in the file \"docs/p2.html\". Abort.\n",
            merge.messages);
}

// The page starts with its separator, so the head is empty and adds only the blank line after the
// anchor. The inner "<hr>" stays in the body, which runs up to the last one.
TEST(MergePageTest, BodyHoldsInnerSeparatorsAndPassesThroughLinksAndPictures) {
  Merge merge;
  merge.page("p1.html",
             "<hr><a href=\"p2.html\">Two</a><img src=\"a/b.png\">x<hr>y<hr>"
             "<a href=\"p9.html\">next</a>");
  // Without -p the picture is stripped; the opening and head are never rewritten.
  EXPECT_EQ(kComment + "\n<a name=\"p1.html\"></a>\n\n<hr><a href=\"#p2.html\">Two</a>x<hr>y\n",
            merge.doc.str());
  EXPECT_TRUE(merge.state.pictureRefs.empty());
}

TEST(MergePageTest, OpeningAndHeadAreWrittenAsTheyStand) {
  Merge merge;
  merge.settings.getPictures = true;
  merge.page("p1.html",
             "<body><a href=\"x.html\">X</a><img src=\"h.png\"><hr>b<hr>"
             "<a href=\"p2.html\">next</a>");
  EXPECT_EQ(kComment +
                "<body>\n<a name=\"p1.html\"></a>\n"
                "<body><a href=\"x.html\">X</a><img src=\"h.png\">\n<hr>b\n",
            merge.doc.str());
  // Only the body goes through picture handling, so "h.png" in the head is not recorded even with
  // getPictures on.
  EXPECT_TRUE(merge.state.pictureRefs.empty());
}

}  // namespace
}  // namespace pagequilt
