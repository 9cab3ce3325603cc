/*
 * Runs unseenNextPageNote on one-line pages against a state in which two pages count as merged,
 * and compares the whole note, wording included. The cases cover the kinds of declaration, their
 * ranking, targets that must be passed over, and markup that only looks like a tag.
 */
#include "merge/next_page_note.h"

#include <gtest/gtest.h>

#include "fetch/page_source.h"

namespace pagequilt {
namespace {

TEST(NextPageNoteTest, NamesTheFirstDeclaredPageNotMergedBefore) {
  MergeState state;
  // The location and page name are set before the inserts because pageIdentity works from the
  // state it is given.
  state.baseLocation = "/docs";
  state.pageName = "b.html";
  state.mergedPages.insert(pageIdentity("a.html", state));
  state.mergedPages.insert(pageIdentity("b.html", state));
  struct Case {
    const char* what;
    const char* page;
    // The note quotes the target with its fragment, so "c.html#s" is expected in full although
    // only "c.html" is looked up.
    const char* target;  // "" for no note
  } cases[] = {
      {"link element", "<LINK REL='Next' href=c.html>", "c.html"},
      {"rel on an area", "<area rel=\"next\" href=\"c.html#s\">", "c.html#s"},
      {"accesskey", "<a accesskey=N href=\"c.html\">&gt;</a>", "c.html"},
      {"kinds in order", "<a accesskey=n href=k.html></a><link rel=next href=l.html>", "l.html"},
      {"in-page target", "<link rel=next href=\"#part2\">", ""},
      {"this page", "<link rel=next href=\"b.html#end\">", ""},
      {"a page merged before, then a new one",
       "<link rel=next href=a.html><a rel=next href=c.html>", "c.html"},
      {"commented out", "<!-- <link rel=next href=c.html> -->", ""},
      {"rel of another word", "<a rel=\"nextpage\" href=c.html>", ""},
      {"no declaration", "<a href=c.html>next</a>", ""},
      {"a '<' inside another tag starts no tag", "<body\n<a accesskey=\"n\" href=\"x.html\">", ""},
      {"a '>' in a quoted value of another tag",
       "<div title='<a accesskey=n href=x.html>'><link rel=next href=c.html>", "c.html"},
      {"an empty comment ends at once", "<!--><link rel=next href=c.html>", "c.html"},
  };
  // The state is shared by all cases, which works because the function takes it as const and
  // records nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<std::string> note = unseenNextPageNote(c.page, state);
    const std::string expected =
        *c.target == '\0'
            ? std::string()
            : ">> Note: this page names a following page (\"" + std::string(c.target) +
                  "\") that the \"next\" link rule does not see; --book follows it.\n";
    // No note becomes empty text here, matching the empty expected string of the cases without a
    // target.
    EXPECT_EQ(expected, note.value_or(""));
  }
}

}  // namespace
}  // namespace pagequilt
