#include "book/order/page_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "support/wait_for.h"

namespace pagequilt::book {
namespace {

// Pages held in memory, by URI, each counted as it is fetched; those in
// `arrived` are at hand for the reader before their turn, as ended downloads.
class CountingFetcher : public PageFetcher {
 public:
  explicit CountingFetcher(std::map<std::string, std::string> pages) : pages_(std::move(pages)) {}

  FetchResult fetch(const PageAddress& page) override {
    ++fetches[page.uri()];
    const auto found = pages_.find(page.uri());
    if (found == pages_.end()) return FetchFailure{"Could not download \"" + page.uri() + "\""};
    return found->second;
  }
  std::string contentTypeOf(const std::string&) const override {
    return "text/html; charset=windows-1252";
  }
  // A page taken already and expected again would be downloaded again.
  void expect(const std::vector<PageAddress>& pages) override {
    for (const PageAddress& page : pages) {
      if (fetches[page.uri()] > 0) ++expectedAgain[page.uri()];
    }
  }
  std::optional<std::size_t> arrivedSize(const PageAddress& page) const override {
    if (!arrived.contains(page.uri())) return std::nullopt;
    const auto found = pages_.find(page.uri());
    return found == pages_.end() ? 0 : found->second.size();
  }

  std::set<std::string> arrived;
  std::map<std::string, int> fetches;
  std::map<std::string, int> expectedAgain;

 private:
  std::map<std::string, std::string> pages_;
};

std::string described(const PageRead& read) {
  if (const auto* failure = std::get_if<std::string>(&read)) return "failure: " + *failure;
  return "page: " + std::string(std::get<ReadPage>(read).document.source());
}

// Whatever a page's turn finds it (parsed ahead on a worker, taken back from
// the queue, read at its turn because it was too large or had not arrived,
// or failed), the reader hands over what readPage gives, and takes each page
// from the fetcher once, however often the order expects it again.
TEST(ChainReader, EveryPageComesOutAsReadPageReadsItAndIsFetchedOnce) {
  const std::string large(ChainReader::kMaxBytesAhead + 1, 'x');
  const std::map<std::string, std::string> pages = {
      {"http://h/a", "<p>caf\xe9 a"},         {"http://h/b", "<title>b</title><p>b<br>"},
      {"http://h/c", "<table><td>c</table>"}, {"http://h/large", "<pre>" + large},
      {"http://h/late", "<p>late"},
  };
  const std::vector<std::string> chain = {"http://h/a",     "http://h/b",    "http://h/c",
                                          "http://h/large", "http://h/gone", "http://h/late"};
  CountingFetcher reference(pages);
  CountingFetcher fetcher(pages);
  fetcher.arrived = {"http://h/b", "http://h/c", "http://h/large", "http://h/gone"};
  {
    ChainReader reader(fetcher);
    for (std::size_t i = 0; i < chain.size(); ++i) {
      std::vector<PageAddress> ahead;
      for (std::size_t j = i + 1; j < chain.size(); ++j) ahead.emplace_back(chain[j]);
      reader.expect(ahead);
      if (chain[i] == "http://h/c") fetcher.arrived.insert("http://h/late");
      EXPECT_EQ(described(readPage(reference, PageAddress(chain[i]))),
                described(reader.read(PageAddress(chain[i]))))
          << chain[i];
    }
  }
  for (const std::string& uri : chain) EXPECT_EQ(1, fetcher.fetches[uri]) << uri;
  EXPECT_EQ((std::map<std::string, int>{}), fetcher.expectedAgain);
}

// As the chain expects them: the page whose turn comes next first. While the
// caller waits for a page a worker still parses, what has arrived since is
// taken, but not that page again (it would be held ahead for good, and the
// room ahead would fill with such pages). Pages that take milliseconds to
// parse, so that the caller finds some of them on a worker.
TEST(ChainReader, APageWaitedForIsNotTakenAgain) {
  std::string slow = "<p>";
  while (slow.size() < ChainReader::kMaxBytesAhead / 4) slow += "<b><i>x</i></b>";
  std::map<std::string, std::string> pages;
  std::vector<std::string> chain;
  for (int i = 0; i < 6; ++i) {
    chain.push_back("http://h/" + std::to_string(i));
    pages[chain.back()] = slow + std::to_string(i);
  }
  CountingFetcher reference(pages);
  std::vector<std::string> wanted;
  for (const std::string& uri : chain) {
    wanted.push_back(described(readPage(reference, PageAddress(uri))));
  }
  CountingFetcher fetcher(pages);
  fetcher.arrived = {chain.begin(), chain.end()};
  {
    ChainReader reader(fetcher);
    for (std::size_t i = 0; i < chain.size(); ++i) {
      reader.expect({chain.begin() + static_cast<std::ptrdiff_t>(i), chain.end()});
      EXPECT_EQ(wanted[i], described(reader.read(PageAddress(chain[i])))) << chain[i];
    }
  }
  for (const std::string& uri : chain) EXPECT_EQ(1, fetcher.fetches[uri]) << uri;
}

// A page parsed ahead shows its tree until its turn (the reading order looks
// into it for the pages it lists); then it is the caller's.
TEST(ChainReader, APageParsedAheadShowsItsTreeUntilItIsRead) {
  CountingFetcher fetcher({{"http://h/a", "<p>a"}, {"http://h/b", "<p>b"}});
  fetcher.arrived = {"http://h/b"};
  ChainReader reader(fetcher);
  const PageAddress b("http://h/b");
  EXPECT_EQ(nullptr, reader.parsedAhead(b)) << "not expected yet";
  reader.expect({b});
  ASSERT_TRUE(test::waitFor([&] { return reader.parsedAhead(b) != nullptr; }));
  EXPECT_EQ("<p>b", reader.parsedAhead(b)->document.source());
  EXPECT_EQ("page: <p>b", described(reader.read(b)));
  EXPECT_EQ(nullptr, reader.parsedAhead(b));
  EXPECT_EQ(1, fetcher.fetches["http://h/b"]);
}

// A page expected but never read is parsed for nothing and let go with the reader.
TEST(ChainReader, APageExpectedButNeverReadIsLetGo) {
  CountingFetcher fetcher({{"http://h/a", "<p>a"}, {"http://h/b", "<p>b"}});
  fetcher.arrived = {"http://h/b"};
  ChainReader reader(fetcher);
  reader.expect({PageAddress("http://h/b")});
  EXPECT_EQ("page: <p>a", described(reader.read(PageAddress("http://h/a"))));
  EXPECT_EQ(1, fetcher.fetches["http://h/b"]);
}

}  // namespace
}  // namespace pagequilt::book
