/*
 * Drives ReadingOrder over small HTML pages held in memory and checks which pages a book holds, in
 * what order, and how they cover the contents. Most cases go through readChain, which turns a
 * whole run into one string to compare with the expected one; the later tests call the order
 * directly to look at its summary, progress and upcoming pages. For a page that is had, the calls
 * run arrived, next, then beginPage or sameAs on the shared BookPages; for one that cannot be had,
 * failed stands in for them all. The step that comes back names the next address or ends the loop.
 */
#include "book/order/reading_order.h"

#include <gtest/gtest.h>

#include <map>

#include "book/order/next_page.h"
#include "book/order/page_fetch.h"
#include "book/order/read_page.h"

namespace pagequilt::book {
namespace {

// Pages held in memory, by URI; a URI may redirect to another.
class FakeFetcher : public PageFetcher {
 public:
  FakeFetcher(std::map<std::string, std::string> pages,
              std::map<std::string, std::string> redirects = {})
      : pages_(std::move(pages)), redirects_(std::move(redirects)) {}
  // The redirect is resolved before the lookup, so a redirected address needs no page of its own:
  // with b redirected to b/, a fetch of b returns what is stored under b/. An address without a
  // page gives a failure, which is how the cases model a missing page.
  FetchResult fetch(const PageAddress& address) override {
    const auto page = pages_.find(locationOf(address.uri()));
    if (page == pages_.end()) return FetchFailure{"no page at " + address.uri()};
    return page->second;
  }
  // One lookup, with no following of a redirect's redirect; a URI without an entry is its own
  // location. fetch and readChain both use it, so the page text and the location reported for it
  // agree.
  std::string locationOf(const std::string& uri) const override {
    const auto redirect = redirects_.find(uri);
    return redirect == redirects_.end() ? uri : redirect->second;
  }

 private:
  // Keyed by the URI after redirection; the value is the page's HTML source.
  std::map<std::string, std::string> pages_;
  std::map<std::string, std::string> redirects_;
};

// The count of listed pages still to come, kept as pages are read, is what
// a walk of the contents finds; the contents as first read is part of it.
void expectToComeAsWalked(const ReadingOrder& order) {
  const std::optional<Coverage> coverage = order.coverage();
  const std::optional<ContentsProgress> progress = order.contentsProgress();
  // Either both figures exist or neither does. A failed ASSERT here leaves this helper alone, and
  // the caller goes on with its run.
  ASSERT_EQ(coverage.has_value(), progress.has_value());
  if (!coverage) return;
  // Two separate reckonings must agree: the missing pages found by the coverage and the number
  // still to come kept while reading.
  EXPECT_EQ(coverage->missing, progress->toCome);
  EXPECT_LE(progress->firstRead, progress->firstListed);
  EXPECT_LE(progress->firstListed, coverage->listed);
  // Entries of the first contents not read yet must be among the pages to come. With 2 of 3 first
  // entries read and 3 pages to come, 1 <= 3 holds; the other two are sections added later.
  EXPECT_LE(progress->firstListed - progress->firstRead, progress->toCome);
}

// How the book covers the contents, when there is one: "; listed 4, missing c".
std::string coverageOf(const ReadingOrder& order) {
  const std::optional<Coverage> coverage = order.coverage();
  // Checked here as well as after each page, because a failed page changes what is to come without
  // passing the check in the reading loop.
  expectToComeAsWalked(order);
  // A book without a contents adds nothing, so an expected string that stops after "| " also
  // asserts that no contents was accepted.
  if (!coverage) return "";
  std::string text = "; listed " + std::to_string(coverage->listed);
  if (coverage->missing == 0) return text + ", all merged";
  text += ", missing";
  // The names come from firstMissing while the decision above rests on the missing count, so a
  // case with missing pages checks both. A URI without a slash would be shown whole, since npos +
  // 1 wraps to 0.
  for (const PageAddress& page : coverage->firstMissing)
    text += " " + page.uri().substr(page.uri().rfind('/') + 1);
  return text;
}

// The pages read from the start as the run loop reads them, in the order
// the book holds them, each by the last segment of its URI and, after a
// "<", the page the contents lists it under (a page that cannot be had after
// a "!", one that repeats a page read before as "=" and its name, both after
// the page read before them); then how the chain ended and how the book
// covers the contents.
std::string readChain(PageFetcher& fetcher, const std::string& start, bool whole = false) {
  BookPages pages;
  ReadingOrder order(pages, PageAddress(start), whole);
  // Grows in step with read, one entry for each page that gets a number, so a page number from the
  // order indexes either vector. Failed and repeated pages get no entry, which keeps these numbers
  // in line with the beginPage calls.
  std::vector<std::string> names;
  std::vector<std::string> read;  // by page number: its name and what came after it
  std::string before;             // what came before the first page
  // Hooks the mark onto the page read last, so it travels with that page when the final order
  // moves it. When c fails after a, b and e were read, the mark joins "e ", and a later d placed
  // before e gives "a b d e !c".
  const auto note = [&](const std::string& text) { (read.empty() ? before : read.back()) += text; };
  const auto ended = [&](const std::string& message) {
    std::string book = before;
    // finalOrder yields page numbers, not addresses. In that example d is read fourth but stands
    // third, so the numbers are 0 1 3 2. A page left out of the final order would be absent from
    // the text and fail the comparison, and a number out of range makes at() throw.
    for (const std::size_t page : order.finalOrder()) book += read.at(page);
    return book + "| " + message + coverageOf(order);
  };
  PageAddress address(start);
  while (true) {
    // Used up to the end of the turn, so address may be reassigned only as the last act before the
    // loop goes round.
    const std::string& uri = address.uri();
    FetchResult fetched = fetcher.fetch(address);
    if (std::holds_alternative<FetchFailure>(fetched)) {
      note("!" + uri.substr(uri.rfind('/') + 1) + " ");
      // A failure need not end the reading: the order may answer with another page to try, as in
      // "a b !c !d", where c and d fail one after the other before the chain ends.
      const ReadingStep step = order.failed(address);
      if (auto* end = std::get_if<ChainEnd>(&step)) return ended(end->message);
      address = std::get<NextPage>(step).page;
      continue;
    }
    // std::get throws if the parser gave something other than a document, so a case with
    // unparsable HTML fails by exception instead of going on with an empty page.
    const ReadPage page(std::get<html::Document>(html::parse(std::get<std::string>(fetched))));
    // The link's address and the place the page was found are kept apart: the pages are recorded
    // under the first, while relative links resolve from the second. With b found at b/, its link
    // "c" leads to b/c.
    const PageAddress location(fetcher.locationOf(uri));
    // Asked before the page is noted, so a page that ends the chain on arrival, such as one
    // redirected to another host, does not appear in the text.
    if (std::optional<ChainEnd> end = order.arrived(address, location)) return ended(end->message);
    // The step is worked out now but acted on at the bottom of the loop, after this page has been
    // recorded. Acting on it here would drop the last page of a chain from the book.
    const ReadingStep step = order.next(page, location, baseUri(page.document, location.uri()));
    expectToComeAsWalked(order);
    // A repeat is tied to the earlier page with sameAs and gets no number, yet its step still
    // counts: in "a =a b" the reading goes on from the repeated page to b.
    if (const std::optional<std::string> first = order.repeated(page.repeatKey, location)) {
      note("=" + first->substr(first->rfind('/') + 1) + " ");
      pages.sameAs(address.identity(), *first);
    } else {
      names.push_back(uri.substr(uri.rfind('/') + 1));
      read.push_back(names.back());
      // The parent is a page number, and 0 is the start page, which is left unmarked; otherwise
      // nearly every entry of a plain contents would carry "<a". The parent's name must already be
      // in names when its child is read.
      if (std::optional<std::size_t> parent = order.contentsParentOf(address);
          parent && *parent > 0) {
        read.back() += "<" + names[*parent];
      }
      read.back() += " ";
      pages.beginPage(address.identity(), uri);
    }
    if (auto* end = std::get_if<ChainEnd>(&step)) return ended(end->message);
    address = std::get<NextPage>(step).page;
  }
}

// A menu of one entry. The open li is closed by the HTML parser when the list ends.
std::string menu(const std::string& first) {
  return "<ul class=\"mini-toc\"><li><a accesskey=\"1\" href=\"" + first + "\">1</a></ul>";
}

// In the texinfo case s12 has just a link up, yet the reading goes on to ch2: the next link of ch1
// waited while its menu's section s11 and what follows it were read. The count there is 3, for a,
// ch1 and s11, because s12 and ch2 are reached by links that no menu holds. The case of the
// overlong address uses 70000 characters to pass the 65536 bytes in its message.
TEST(ReadingOrderTest, ChainsAsManualsWriteThem) {
  const std::string h = "http://h/doc/";
  struct Case {
    const char* what;
    std::map<std::string, std::string> pages;
    std::map<std::string, std::string> redirects;
    std::string expected;
  } cases[] = {
      {"head links",
       {{h + "a", "<link rel=next href=b>"}, {h + "b", "<link rel=next href=c>"}, {h + "c", ""}},
       {},
       "a b c | "},
      {"access keys, labels and arrows' titles",
       {{h + "a", "<a accesskey=n href=b>&gt;</a>"},
        {h + "b", "<a href=c>Next &raquo;</a>"},
        {h + "c", "<a title=\"Next: D\" href=d>&rarr;</a>"},
        {h + "d", "<hr><a href=\"e\">next</a><hr>"},
        {h + "e", ""}},
       {},
       "a b c d e | "},
      {"a link the page's text calls next is no next link",
       {{h + "a",
         "<p>See the <a href=z>next</a> chapter.</p><div><a href=b>Next</a> | "
         "<a href=index>Up</a></div>"},
        {h + "b", "<p>A <a href=z>Next</a> in running text.</p><a href=c>next</a>"},
        {h + "c",
         "<ul><li><a href=z#next>next</a>, <a href=y>prev</a>, <a href=x>foo</a></ul>"
         "<a href=d>next</a>"},
        {h + "d",
         "<table><tr><td><a href=z#f>next</a></td><td><a href=y>Flow</a></td></tr>"
         "<tr><td><a href=z#n><code>next</code></a></td></tr></table>"},
        {h + "z", ""}},
       {},
       "a b c d | "},
      {"Doxygen's sentence of the chain's own words",
       {{h + "a",
         "<p>Go to the <a href=b>next</a> section or return to the <a href=a>index</a>.</p>"},
        {h + "b", ""}},
       {},
       "a b | "},
      {"the visible link before the head's",
       {{h + "a", "<link rel=next href=b><a href=c>Next</a>"}, {h + "b", ""}, {h + "c", ""}},
       {},
       "a c | "},
      {"texinfo reads subsections before the next node",
       {{h + "a", menu("ch1") + "<a accesskey=n href=ch1>Next</a>"},
        {h + "ch1", menu("s11") + "<a rel=next href=ch2>Next</a>"},
        {h + "s11", "<a rel=next href=s12>Next</a>"},
        {h + "s12", "<a rel=up href=ch1>Up</a>"},
        {h + "ch2", ""}},
       {},
       "a ch1 s11<ch1 s12 ch2 | ; listed 3, all merged"},
      {"a loop ends the chain",
       {{h + "a", "<a rel=next href=b>n</a>"}, {h + "b", "<a rel=next href=a#x>n</a>"}},
       {},
       "a b | The next link \"a#x\" leads back to a page merged before; the chain ends here."},
      {"another host ends the chain",
       {{h + "a", "<a rel=next href=\"http://other/b\">n</a>"}},
       {},
       "a | The next page \"http://other/b\" is on another host; the chain ends here."},
      {"a redirect to another host ends it too",
       {{h + "a", "<a rel=next href=b>n</a>"}, {"http://other/b", ""}},
       {{h + "b", "http://other/b"}},
       "a | The next page \"http://other/b\" is on another host; the chain ends here."},
      {"a page read where it was found",
       {{h + "a", "<a rel=next href=b>n</a>"},
        {h + "b/", "<a rel=next href=c>n</a>"},
        {h + "b/c", ""}},
       {{h + "b", h + "b/"}},
       "a b c | "},
      {"a missing page", {{h + "a", "<a rel=next href=b>n</a>"}}, {}, "a !b | "},
      {"an address longer than a browser takes",
       {{h + "a", "<a rel=next href=\"" + std::string(70000, 'x') + "\">n</a>"}},
       {},
       "a | The next page's address is longer than 65536 bytes; the chain ends here."},
      {"links to the page itself are not next pages",
       {{h + "a", "<link rel=next href=a#top><a href=\"#x\">Next</a><a rel=next href=b>n</a>"},
        {h + "b", ""}},
       {},
       "a b | "},
  };
  // A fresh fetcher, and inside readChain a fresh order, for each case, so no case sees the pages
  // of another. EXPECT_EQ lets the remaining cases run after a mismatch, and the trace says which
  // one failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFetcher fetcher(c.pages, c.redirects);
    EXPECT_EQ(c.expected, readChain(fetcher, h + "a"));
  }
}

// A nested list of the pages: "b c(d e) f" lists d and e below c.
std::string contents(const std::string& entries, const std::string& listClass = "toc") {
  std::string list = "<ul class=\"" + listClass + "\">";
  std::string name;
  // Writes the name gathered so far as an entry and does nothing when there is none, so
  // neighbouring separators such as ") " yield no empty entries. The li stays open, which lets a
  // nested list that follows fall inside it.
  auto entry = [&] {
    if (!name.empty()) list += "<li><a href=\"" + name + "\">" + name + "</a>";
    name.clear();
  };
  // The added space ends the last name; without it "b c" would lose c.
  for (char c : entries + " ") {
    // The pending name must be written before a bracket opens or closes a list. In "c(c1 c2) d", c
    // is written and then its list opened, and c2 is written before that list closes; the other
    // way round both would land one level off.
    if (c == ' ' || c == '(' || c == ')') entry();
    if (c == '(') list += "<ul>";
    if (c == ')') list += "</ul>";
    if (c != ' ' && c != '(' && c != ')') name += c;
  }
  return list + "</ul>";
}

// Where a manual's signals disagree, its contents decides; without one, the
// visible next link does. No page either of them places is lost.
TEST(ReadingOrderTest, TheContentsIsTheMap) {
  const std::string h = "http://h/doc/";
  // LaTeX2HTML: two head links, the next sibling first; the visible button
  // (a picture whose alt is "next") goes on in reading order.
  auto latex = [](const std::string& sibling, const std::string& next) {
    return "<link rel=next href=" + sibling + "><link rel=next href=" + next + "><a href=" + next +
           "><img alt=next src=next.png></a><h1>x</h1>";
  };
  // texi2html with its own template: the head's next is the index.
  auto texi = [](const std::string& next) {
    return "<link rel=next href=ix><a rel=next accesskey=n title=\"Next section in reading "
           "order\" href=" +
           next + ">&gt;</a>";
  };
  struct Case {
    const char* what;
    std::map<std::string, std::string> pages;
    std::string expected;
  } cases[] = {
      {"two head next links, the sibling first",
       {{h + "a", "<link rel=next href=c>" + contents("c(c1 c2) d", "ChildLinks")},
        {h + "c", latex("d", "c1")},
        {h + "c1", latex("c2", "c2")},
        {h + "c2", latex("d", "d")},
        {h + "d", ""}},
       "a c c1<c c2<c d | ; listed 5, all merged"},
      {"two head next links, without contents",
       {{h + "a", latex("c", "b")}, {h + "b", latex("c", "c")}, {h + "c", ""}},
       "a b c | "},
      {"a head next to the index, a Top page with only a menu",
       {{h + "a", contents("o r ix", "menu")},
        {h + "o", texi("r")},
        {h + "r", texi("r1")},
        {h + "r1", texi("ix")},
        {h + "ix", ""}},
       "a o r r1 ix | ; listed 4, all merged"},
      {"the contents named in the head",
       {{h + "a", "<link rel=contents href=toc><a rel=next href=toc>n</a>"},
        {h + "toc", contents("b c")},
        {h + "b", "<a rel=next href=c>n</a>"},
        {h + "c", ""}},
       "a toc b c | ; listed 3, all merged"},
      {"the contents named in the head lists the start page",
       {{h + "a", "<link rel=contents href=toc><link rel=next href=b>"},
        {h + "toc", contents("a b c")},
        {h + "b", "<a rel=next href=c>n</a>"},
        {h + "c", ""}},
       "a toc b c | ; listed 4, all merged"},
      {"the page named as contents lists nothing: the start page's next goes on",
       {{h + "a", "<link rel=contents href=toc><link rel=next href=b>"},
        {h + "toc", "<p>no list</p>"},
        {h + "b", ""}},
       "a toc b | "},
      {"a listed page no next link reaches comes where the contents places it",
       {{h + "a", contents("b c d") + "<a rel=next href=b>n</a>"},
        {h + "b", "<a rel=next href=d>n</a>"},
        {h + "c", ""},
        {h + "d", "<a rel=next href=a>n</a>"}},
       "a b c d | ; listed 4, all merged"},
      {"a next link back goes on with the contents",
       {{h + "a", contents("b c")}, {h + "b", "<a rel=next href=a>n</a>"}, {h + "c", ""}},
       "a b c | ; listed 3, all merged"},
      {"other manuals are not merged",
       {{h + "a", contents("b ../x/y http://other/doc/z")}, {h + "b", ""}},
       "a b | ; listed 2, all merged"},
      {"a listed page that cannot be had",
       {{h + "a", contents("b c d")}, {h + "b", ""}},
       "a b !c !d | ; listed 4, missing c d"},
      {"mdBook's sidebar on every page",
       {{h + "a",
         "<nav id=sidebar><ol class=chapter><li><a href=a>A</a><li><a href=b>B</a>"
         "<ol><li><a href=b1>B1</a></ol></ol></nav><a rel=next href=b>&rarr;</a>"},
        {h + "b", "<nav id=sidebar><a href=a>A</a></nav><a rel=next href=b1>&rarr;</a>"},
        {h + "b1", ""}},
       "a b b1<b | ; listed 3, all merged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFetcher fetcher(c.pages);
    EXPECT_EQ(c.expected, readChain(fetcher, h + "a"));
  }
}

// The chain is the spine, the contents the map where the chain disagrees
// with itself or does not reach; special pages go where a reader expects
// them; a missing page is passed over; a part's contents bounds the book.
TEST(ReadingOrderTest, TheChainIsTheSpineAndTheContentsTheMap) {
  const std::string h = "http://h/doc/";
  // An unfinished tag that a case completes with the target and the link text, as in next +
  // "b>n</a>".
  const std::string next = "<a rel=next href=";
  // Served as both a and t, so the second is recognised as a repeat of the first. It counts as
  // merged all the same: a, t and b are listed and none is missing, though t has no text of its
  // own in the book.
  const std::string title =
      "<title>Book</title><nav><a href=t>T</a><a href=b>B</a></nav><p>The title page, which "
      "mdBook writes once more as the manual's index.html, a page of its own.";
  // The last three cases share the contents "b c" and a chain that runs on to d. With a link to a
  // previous page on a, the book stops before d; with whole set, it goes on; without that link, it
  // goes on even though whole is false. The listed count stays 3 throughout, since d is not in the
  // contents.
  struct Case {
    const char* what;
    std::map<std::string, std::string> pages;
    std::string expected;
    bool whole = false;
  } cases[] = {
      {"one next link is followed whatever the contents' order",
       {{h + "a", contents("b d c") + next + "b>n</a>"},
        {h + "b", next + "c>n</a>"},
        {h + "c", next + "d>n</a>"},
        {h + "d", ""}},
       "a b c d | ; listed 4, all merged"},
      {"two next links: the contents decides",
       {{h + "a", contents("b c d") + next + "b>n</a>"},
        {h + "b", "<link rel=next href=d><link rel=next href=c>"},
        {h + "c", next + "d>n</a>"},
        {h + "d", ""}},
       "a b c d | ; listed 4, all merged"},
      {"a grid of links the chain contradicts is no map",
       {{h + "a", contents("x b d c e") + next + "b>n</a>"},
        {h + "b", next + "c>n</a>"},
        {h + "c", next + "d>n</a>"},
        {h + "d", next + "e>n</a>"},
        {h + "e", ""},
        {h + "x", ""}},
       "a b c d e | "},
      {"a link in a page's text is no next link",
       {{h + "a", contents("b c") + next + "b>n</a>"},
        {h + "b", "<p>See <a href=c>the next chapter</a>.</p>"},
        {h + "c", ""}},
       "a b c | ; listed 3, all merged"},
      {"the index the pages name comes last",
       {{h + "a", "<link rel=index href=ix>" + contents("b ix c") + next + "b>n</a>"},
        {h + "b", "<a href=ix>General Index</a>"},
        {h + "c", ""},
        {h + "ix", ""}},
       "a b c ix | ; listed 4, all merged"},
      {"a contents page no next link reaches is not merged",
       {{h + "a", contents("b toc c") + "<a href=toc>Contents</a>" + next + "b>n</a>"},
        {h + "b", ""},
        {h + "c", ""},
        {h + "toc", contents("a b c")}},
       "a b c | ; listed 3, all merged"},
      {"a page repeating a page merged before is not merged again",
       {{h + "a", title},
        {h + "t", title},
        {h + "b", "<title>B</title><p>B, no copy of the title page however short"}},
       "a =a b | ; listed 3, all merged"},
      {"a missing page: the reading goes on with the page the contents lists next",
       {{h + "a", contents("b c d") + next + "b>n</a>"},
        {h + "b", next + "c>n</a>"},
        {h + "d", ""}},
       "a b !c d | ; listed 4, missing c"},
      {"a part's contents bounds the book",
       {{h + "a", "<a rel=prev href=z>p</a>" + contents("b c") + next + "b>n</a>"},
        {h + "b", next + "c>n</a>"},
        {h + "c", next + "d>n</a>"},
        {h + "d", ""}},
       "a b c | The next page \"http://h/doc/d\" is not in the contents of \"http://h/doc/a\"; "
       "the book ends here (--whole to go on).; listed 3, all merged"},
      {"--whole follows the chain beyond it",
       {{h + "a", "<a rel=prev href=z>p</a>" + contents("b c") + next + "b>n</a>"},
        {h + "b", next + "c>n</a>"},
        {h + "c", next + "d>n</a>"},
        {h + "d", ""}},
       "a b c d | ; listed 3, all merged",
       true},
      {"a manual's first page is no part",
       {{h + "a", contents("b c") + next + "b>n</a>"},
        {h + "b", next + "c>n</a>"},
        {h + "c", next + "d>n</a>"},
        {h + "d", ""}},
       "a b c d | ; listed 3, all merged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFetcher fetcher(c.pages);
    EXPECT_EQ(c.expected, readChain(fetcher, h + "a", c.whole));
  }
}

// The pages no next link reaches are read once the chain has ended, and
// the book holds them where the contents places them: after the page it
// lists before them, wherever that one stands, past what followed it that
// the contents does not put after them.
TEST(ReadingOrderTest, APageNoNextLinkReachesGoesWhereTheContentsPlacesIt) {
  const std::string h = "http://h/doc/";
  const std::string next = "<a rel=next href=";
  // Expected strings give the place in the book, not the time of reading. In the case with b1, the
  // chain reads a b b1 d and c comes after it; c belongs behind b, but b1 is unlisted and stays
  // with b, so c goes between b1 and d.
  struct Case {
    const char* what;
    std::map<std::string, std::string> pages;
    std::string expected;
  } cases[] = {
      {"two in a row keep the contents' order",
       {{h + "a", contents("b c d e") + next + "b>n</a>"},
        {h + "b", next + "e>n</a>"},
        {h + "c", ""},
        {h + "d", ""},
        {h + "e", ""}},
       "a b c d e | ; listed 5, all merged"},
      {"the pages its next links lead to go along",
       {{h + "a", contents("b c d e") + next + "b>n</a>"},
        {h + "b", next + "e>n</a>"},
        {h + "c", next + "d>n</a>"},
        {h + "d", ""},
        {h + "e", ""}},
       "a b c d e | ; listed 5, all merged"},
      {"after the sections the contents does not list",
       {{h + "a", contents("b c d") + next + "b>n</a>"},
        {h + "b", next + "b1>n</a>"},
        {h + "b1", "<a rel=up href=b>u</a>" + next + "d>n</a>"},
        {h + "c", ""},
        {h + "d", ""}},
       "a b b1 c d | ; listed 4, all merged"},
      {"after the page the contents lists before it that the chain reached in another order",
       {{h + "a", contents("b d c e") + next + "b>n</a>"},
        {h + "b", next + "c>n</a>"},
        {h + "c", next + "d>n</a>"},
        {h + "d", ""},
        {h + "e", ""}},
       "a b c d e | ; listed 5, all merged"},
      {"after the nearest listed before it when that page cannot be had",
       {{h + "a", contents("b c d e") + next + "b>n</a>"},
        {h + "b", next + "e>n</a>"},
        {h + "d", ""},
        {h + "e", ""}},
       "a b d e !c | ; listed 5, missing c"},
      {"the index stays last",
       {{h + "a", "<link rel=index href=ix>" + contents("b c d ix") + next + "b>n</a>"},
        {h + "b", next + "d>n</a>"},
        {h + "c", ""},
        {h + "d", ""},
        {h + "ix", ""}},
       "a b c d ix | ; listed 5, all merged"},
      {"an index a next link reaches keeps its place in the chain (texinfo's appendices)",
       {{h + "a", "<link rel=index href=ix>" + contents("b c d") + next + "b>n</a>"},
        {h + "b", menu("c") + next + "ix>n</a>"},
        {h + "c", ""},
        {h + "ix", ""},
        {h + "d", ""}},
       "a b c ix d | ; listed 4, all merged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFetcher fetcher(c.pages);
    EXPECT_EQ(c.expected, readChain(fetcher, h + "a"));
  }
}

TEST(ReadingOrderTest, TheSummarySaysHowFarTheBookGoesBeyondTheContents) {
  // The missing count is not set, and the "all merged" in both texts rests on its default.
  Coverage coverage;
  coverage.listed = 30;
  coverage.beyond = 3;
  coverage.leftFrom = PageAddress("file:///m/docblocks.html");
  // Three pages beyond a contents of 30 are passed over in silence, although leftFrom is set; 61
  // beyond it, as below, bring the extra clause with the path of that page.
  EXPECT_EQ("Merged 33 pages; the contents lists 30, all merged.", coverage.summary(33));
  coverage.beyond = 61;
  EXPECT_EQ(
      "Merged 91 pages; the contents lists 30, all merged; 61 pages it does not list came by "
      "next links, the first after \"/m/docblocks.html\".",
      coverage.summary(91));
}

TEST(ReadingOrderTest, UpcomingPagesAreTheContentsNotYetReached) {
  // The listed pages have no source here, since the order works from page a alone and fetches
  // nothing itself.
  FakeFetcher fetcher({{"http://h/a", contents("b c d e")}});
  BookPages pages;
  const PageAddress a("http://h/a");
  ReadingOrder order(pages, a);
  const ReadPage page(
      std::get<html::Document>(html::parse(std::get<std::string>(fetcher.fetch(a)))));
  ASSERT_FALSE(order.arrived(a, a));
  // The returned step is not needed; the call is made because it is what teaches the order the
  // contents. It settles on b as the next page, so the upcoming ones start at c, and the limit of
  // 2 cuts off e.
  order.next(page, a, "http://h/a");
  EXPECT_EQ((std::vector<PageAddress>{PageAddress("http://h/c"), PageAddress("http://h/d")}),
            order.upcoming(2));
}

// A chapter that lists its sections adds them to the pages to come, and
// leaves the contents as first read (its chapters) the measure of the way.
TEST(ReadingOrderTest, ProgressThroughTheContentsCountsTheEntriesFirstListed) {
  const std::string h = "http://h/doc/";
  FakeFetcher fetcher({{h + "a", contents("b c")},
                       {h + "b", contents("b1 b2")},
                       {h + "b1", ""},
                       {h + "b2", ""},
                       {h + "c", ""}});
  BookPages pages;
  ReadingOrder order(pages, PageAddress(h + "a"));
  EXPECT_FALSE(order.contentsProgress()) << "no contents known before the first page";
  std::string progress;
  for (PageAddress address(h + "a");;) {
    const std::string uri = address.uri();
    const ReadPage page(
        std::get<html::Document>(html::parse(std::get<std::string>(fetcher.fetch(address)))));
    ASSERT_FALSE(order.arrived(address, address));
    const ReadingStep step = order.next(page, address, uri);
    pages.beginPage(address.identity(), uri);
    // Dereferenced without a test, which holds because page a brings a contents and the figures
    // are read after next has seen it.
    const ContentsProgress now = *order.contentsProgress();
    // Page a makes it 1 of 3 (a, b, c) with 2 to come. Page b adds b1 and b2, so 3 are to come
    // while the measure stays at 2 of 3; b1 and b2 lower the first number and leave the second
    // alone until c completes it.
    progress += uri.substr(h.size()) + ": " + std::to_string(now.toCome) + " to come, " +
                std::to_string(now.firstRead) + "/" + std::to_string(now.firstListed) + "; ";
    if (std::holds_alternative<ChainEnd>(step)) break;
    address = std::get<NextPage>(step).page;
  }
  EXPECT_EQ(
      "a: 2 to come, 1/3; b: 3 to come, 2/3; b1: 2 to come, 2/3; b2: 1 to come, 2/3; "
      "c: 0 to come, 3/3; ",
      progress);
}

// With the pages parsed ahead, the pages to come are the pages the reading
// comes to, in its order, even before a chapter read later adds its
// sections to the contents; without them, the contents as read so far.
TEST(ReadingOrderTest, UpcomingPagesForeseeWhatPagesParsedAheadList) {
  const std::string h = "http://h/doc/";
  const std::map<std::string, std::string> sources = {{h + "a", contents("b c d")},
                                                      {h + "b", contents("b1 b2")},
                                                      {h + "b1", ""},
                                                      {h + "b2", ""},
                                                      {h + "c", contents("c1")},
                                                      {h + "c1", ""},
                                                      {h + "d", ""}};
  FakeFetcher fetcher(sources);
  // Must outlive the callback below, which hands out pointers into it. The map is filled before
  // the reading starts and not changed afterwards, so they stay valid.
  std::map<std::string, ReadPage> trees;
  for (const auto& [uri, source] : sources) {
    trees.emplace(uri, ReadPage(std::get<html::Document>(html::parse(source))));
  }
  const ReadingOrder::ParsedAhead everyPage = [&](const PageAddress& page) {
    return &trees.at(page.uri());
  };
  BookPages pages;
  ReadingOrder order(pages, PageAddress(h + "a"));
  std::vector<std::string> read;
  std::vector<std::vector<std::string>> foreseen;  // after each page, beyond the next one
  std::vector<std::string> firstWithout;
  for (PageAddress address(h + "a");;) {
    read.push_back(address.uri());
    ASSERT_FALSE(order.arrived(address, address));
    const ReadingStep step = order.next(trees.at(address.uri()), address, address.uri());
    pages.beginPage(address.identity(), address.uri());
    if (std::holds_alternative<ChainEnd>(step)) break;
    // Taken after page a, when no chapter has been read yet, to show what is known without looking
    // into pages parsed ahead.
    if (firstWithout.empty()) {
      for (const PageAddress& page : order.upcoming(8)) firstWithout.push_back(page.uri());
    }
    // Placed after the end check, so the last page adds no entry: seven pages read give six lists.
    // The limit of 8 is above the number of pages, so it cuts none of them short.
    foreseen.emplace_back();
    for (const PageAddress& page : order.upcoming(8, everyPage)) {
      foreseen.back().push_back(page.uri());
    }
    address = std::get<NextPage>(step).page;
  }
  // Has to be an ASSERT, as the loop below computes iterators from the length of read and would
  // run past its end if pages were lacking.
  ASSERT_EQ(
      (std::vector<std::string>{h + "a", h + "b", h + "b1", h + "b2", h + "c", h + "c1", h + "d"}),
      read);
  for (std::size_t i = 0; i < foreseen.size(); ++i) {
    // The page after read[i] is already the current step, so the forecast starts two on: after a
    // it is b1 b2 c c1 d. For c1, at index 5, the start equals the end of the seven pages and the
    // expected list is empty.
    EXPECT_EQ(
        std::vector<std::string>(read.begin() + static_cast<std::ptrdiff_t>(i) + 2, read.end()),
        foreseen[i])
        << "after " << read[i];
  }
  // Without the parsed pages b1, b2 and c1 are unknown at this point, and b is left out as the
  // page to be read next.
  EXPECT_EQ((std::vector<std::string>{h + "c", h + "d"}), firstWithout);
}

TEST(ReadingOrderTest, AContentsIsReadWithinItsBounds) {
  std::string huge = "<ul class=toc>";
  // Ten entries over the limit, so that reading the whole list would give a different count.
  for (std::size_t i = 0; i < kMaxListedPages + 10; ++i)
    huge += "<li><a href=p" + std::to_string(i) + ">x</a>";
  FakeFetcher fetcher({{"http://h/a", huge}});
  BookPages pages;
  const PageAddress a("http://h/a");
  ReadingOrder order(pages, a);
  const ReadPage page(
      std::get<html::Document>(html::parse(std::get<std::string>(fetcher.fetch(a)))));
  ASSERT_FALSE(order.arrived(a, a));
  order.next(page, a, "http://h/a");
  ASSERT_TRUE(order.coverage());
  // One more than the limit, for page a itself, which holds the list. The number to come below
  // lacks that one because a has been read.
  EXPECT_EQ(kMaxListedPages + 1, order.coverage()->listed);
  ASSERT_TRUE(order.contentsProgress());
  EXPECT_EQ(kMaxListedPages, order.contentsProgress()->toCome);
}

}  // namespace
}  // namespace pagequilt::book
