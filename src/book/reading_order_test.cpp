/*
 * Runs ReadingOrder over small manuals held in memory and compares the pages visited, and the
 * reason for stopping, with one expected string. A fake fetcher supplies the pages and redirects,
 * and readChain() plays the part of the book's reader: fetch, parse, report the arrival, then ask
 * for the next step. Each table entry is a separate manual that starts at page "a".
 */
#include "book/reading_order.h"

#include <gtest/gtest.h>

#include <map>

#include "book/next_page.h"
#include "book/page_fetch.h"

namespace pagequilt::book {
namespace {

// Pages held in memory, by URI; a URI may redirect to another.
class FakeFetcher : public PageFetcher {
 public:
  FakeFetcher(std::map<std::string, std::string> pages,
              std::map<std::string, std::string> redirects = {})
      : pages_(std::move(pages)), redirects_(std::move(redirects)) {}
  // The lookup goes through locationOf(), so a redirected page has to be stored under its
  // destination. A failure still names the URI that was asked for.
  FetchResult fetch(const std::string& uri) override {
    const auto page = pages_.find(locationOf(uri));
    if (page == pages_.end()) return FetchFailure{"no page at " + uri};
    return page->second;
  }
  // Follows a single redirect: a destination that is itself a key in redirects_ is not looked up
  // again.
  std::string locationOf(const std::string& uri) const override {
    const auto redirect = redirects_.find(uri);
    return redirect == redirects_.end() ? uri : redirect->second;
  }

 private:
  std::map<std::string, std::string> pages_;
  std::map<std::string, std::string> redirects_;
};

// The pages read from the start, each by the last segment of its URI, then
// how the chain ended.
std::string readChain(PageFetcher& fetcher, const std::string& start) {
  BookPages pages;
  ReadingOrder order(pages, start);
  std::string read;
  std::string uri = start;
  // Ends on a failed fetch, a refused arrival or a ChainEnd from next(). A manual whose links form
  // a loop also ends, because ReadingOrder remembers the pages it has handed out.
  while (true) {
    FetchResult fetched = fetcher.fetch(uri);
    if (auto* failure = std::get_if<FetchFailure>(&fetched)) return read + "| " + failure->message;
    auto parsed = html::parse(std::get<std::string>(fetched));
    const html::Document& page = std::get<html::Document>(parsed);
    const std::string location = fetcher.locationOf(uri);
    // Asked before the page's name is added to the result, so a page refused after a redirect is
    // not listed: the case with b redirected to another host expects "a | ", not "a b | ".
    if (std::optional<ChainEnd> end = order.arrived(uri, location))
      return read + "| " + end->message;
    // Takes the name from the URI asked for, not from the location: b redirected to b/ would
    // otherwise leave an empty name after the last slash.
    read += uri.substr(uri.rfind('/') + 1) + " ";
    pages.beginPage(pages.identityOf(uri), uri);
    // References resolve from where the page was found. With b found at b/, its link to c has to
    // lead to b/c, the only c that case holds.
    const ReadingStep step = order.next(page, location, baseUri(page, location));
    // The message is empty when no further page is named, so such a chain reads "a b c | " with
    // nothing after the bar.
    if (auto* end = std::get_if<ChainEnd>(&step)) return read + "| " + end->message;
    uri = std::get<NextPage>(step).uri;
  }
}

// A texinfo menu with one entry, whose access key 1 marks the first subsection.
std::string menu(const std::string& first) {
  return "<ul class=\"mini-toc\"><li><a accesskey=\"1\" href=\"" + first + "\">1</a></ul>";
}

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
      {"the head's link before the visible one",
       {{h + "a", "<link rel=next href=b><a href=c>Next</a>"}, {h + "b", ""}, {h + "c", ""}},
       {},
       "a b | "},
      {"texinfo reads subsections before the next node",
       {{h + "a", menu("ch1") + "<a accesskey=n href=ch1>Next</a>"},
        {h + "ch1", menu("s11") + "<a rel=next href=ch2>Next</a>"},
        {h + "s11", "<a rel=next href=s12>Next</a>"},
        {h + "s12", "<a rel=up href=ch1>Up</a>"},
        {h + "ch2", ""}},
       {},
       "a ch1 s11 s12 ch2 | "},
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
      {"a missing page",
       {{h + "a", "<a rel=next href=b>n</a>"}},
       {},
       "a | no page at http://h/doc/b"},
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
  // In the texinfo case, a's menu and next link both name ch1, so nothing is put off; ch1 goes
  // down to s11 while ch2 waits; s12 names no next page, so ch2 is resumed. In the long address
  // case the URI has 13 + 70000 bytes, over the limit of 65536.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFetcher fetcher(c.pages, c.redirects);
    EXPECT_EQ(c.expected, readChain(fetcher, h + "a"));
  }
}

}  // namespace
}  // namespace pagequilt::book
