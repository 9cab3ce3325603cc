// Getting the bytes of a book's pages and resources: local files read as
// they are, remote ones downloaded with libcurl (or with wget when the user
// gave wget's arguments), each into a file of its own in the temporary
// directory so that no page is ever read in place of another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "book/order/page_cache.h"
#include "book/page_location.h"
#include "fetch/http_client.h"
#include "fetch/wget.h"

namespace pagequilt::book {

struct FetchFailure {
  std::string message;                 // a whole sentence naming the page and the reason
  bool refusedPrivateAddress = false;  // fetched public-only, and the server was not public
};

using FetchResult = std::variant<std::string, FetchFailure>;

class PageFetcher {
 public:
  virtual ~PageFetcher() = default;
  // The page's bytes; the page's address is a file: or http(s): URI.
  virtual FetchResult fetch(const PageAddress& page) = 0;

  using FetchSink = std::function<void(std::size_t index, FetchResult fetched)>;
  // Hands what fetch would give for each of the URIs to take, one at a time
  // in the order of uris; a fetcher may get them several at once, and call
  // take while it still gets the later ones (so take must fetch nothing
  // itself). This one fetches them one after another. publicOnly: refuse
  // what a server on a loopback or private address would send, where the
  // fetcher can tell.
  virtual void fetchAll(const std::vector<std::string>& uris, const FetchSink& take,
                        bool publicOnly = false);

  // The Content-Type the server gave the page fetched last at uri, if any:
  // what its bytes are to be decoded as.
  virtual std::string contentTypeOf(const std::string&) const { return {}; }

  // Whether a page fetched so far came from a server on a public address.
  virtual bool pagesCameFromPublicAddress() const { return false; }

  // Where fetch found the page at uri: uri itself, or where redirects led,
  // which is what the page's relative links are relative to.
  virtual std::string locationOf(const std::string& uri) const { return uri; }

  // The pages to be asked for next, in order: the next page, then those the
  // manual's contents lists after it. A fetcher may begin to get them now,
  // while the caller works on the page it has.
  virtual void expect(const std::vector<PageAddress>& pages) { (void)pages; }

  // The size of the bytes fetch(page) would hand over now without waiting
  // for a download: a local page's, or an expected page's whose download
  // has ended (0 when fetch would fail); nothing while it downloads, or for
  // a page that is not expected.
  virtual std::optional<std::size_t> arrivedSize(const PageAddress& page) const;
};

// What a fetcher has handed over so far.
struct FetchTally {
  std::size_t resources = 0;  // resources had (a failed one is not counted)
  std::int64_t bytes = 0;     // of the pages and resources had
};

// Passes every call on to another fetcher and keeps the tally of what that
// one hands over; counted is told after each page and each resource.
class TallyingFetcher : public PageFetcher {
 public:
  using Counted = std::function<void(const FetchTally&)>;
  TallyingFetcher(PageFetcher& fetcher, Counted counted)
      : fetcher_(fetcher), counted_(std::move(counted)) {}
  FetchResult fetch(const PageAddress& page) override;
  void fetchAll(const std::vector<std::string>& uris, const FetchSink& take,
                bool publicOnly) override;
  std::string contentTypeOf(const std::string& uri) const override {
    return fetcher_.contentTypeOf(uri);
  }
  bool pagesCameFromPublicAddress() const override { return fetcher_.pagesCameFromPublicAddress(); }
  std::string locationOf(const std::string& uri) const override { return fetcher_.locationOf(uri); }
  void expect(const std::vector<PageAddress>& pages) override { fetcher_.expect(pages); }
  std::optional<std::size_t> arrivedSize(const PageAddress& page) const override {
    return fetcher_.arrivedSize(page);
  }

 private:
  PageFetcher& fetcher_;
  Counted counted_;
  FetchTally tally_;
};

// The pages expected at a time, the next one included: as many as the
// client downloads at a time, so that none of its downloads waits for work.
inline constexpr std::size_t kPagesAhead = kParallelDownloads;

// Reads file: URIs from disk and downloads http(s): URIs with wget into
// tmpDir, with the user's wget arguments.
class WgetPageFetcher : public PageFetcher {
 public:
  WgetPageFetcher(std::string tmpDir, const Wget& wget) : tmpDir_(std::move(tmpDir)), wget_(wget) {}
  FetchResult fetch(const PageAddress& page) override;

 private:
  std::string tmpDir_;
  const Wget& wget_;
  unsigned downloads_ = 0;
};

// Reads file: URIs from disk and downloads http(s): URIs with the client
// over the connections it keeps: each expected page is begun at once and
// downloads while the pages before it are read, resources several at a
// time. Pages got ahead wait in files of tmpDir until asked for, never in
// memory; at most kMaxPagesAhead of them are downloading or waiting, and
// each is downloaded once. With a cache, every page downloaded is kept in
// it, and a page it holds is asked for only if it changed (a conditional
// request); a 304 answer reuses the copy.
class CurlPageFetcher : public PageFetcher {
 public:
  // Twice the pages expected at a time, so that pages got ahead that wait
  // while a chapter's own contents puts its sections first leave room for
  // the sections.
  static constexpr std::size_t kMaxPagesAhead = 2 * kPagesAhead;

  // obeyRobots: each host's robots.txt decides which pages may be downloaded.
  CurlPageFetcher(std::string tmpDir, HttpClient& client, bool obeyRobots = true,
                  PageCache* cache = nullptr)
      : tmpDir_(std::move(tmpDir)), client_(client), obeyRobots_(obeyRobots), cache_(cache) {}
  FetchResult fetch(const PageAddress& page) override;
  void fetchAll(const std::vector<std::string>& uris, const FetchSink& take,
                bool publicOnly) override;
  std::string locationOf(const std::string& uri) const override;
  bool pagesCameFromPublicAddress() const override { return publicPages_; }
  std::string contentTypeOf(const std::string& uri) const override;
  void expect(const std::vector<PageAddress>& pages) override;
  std::optional<std::size_t> arrivedSize(const PageAddress& page) const override;

 private:
  // A page begun before it was asked for, and the file it goes to.
  struct Ahead {
    std::string file;
    HttpClient::Ticket ticket;
  };
  void beginPage(const std::string& uri);
  FetchResult take(const std::string& uri);
  void handOver(std::size_t index, const std::string& uri, const std::string& file,
                const DownloadResult& result, const FetchSink& take);

  std::string tmpDir_;
  HttpClient& client_;
  bool obeyRobots_;
  PageCache* cache_;
  std::unordered_map<std::string, std::string> redirected_;
  std::unordered_map<std::string, Ahead> ahead_;
  unsigned pages_ = 0;
  unsigned resources_ = 0;
  bool publicPages_ = false;
  std::pair<std::string, std::string> lastContentType_;  // the page fetched last, its type
};

}  // namespace pagequilt::book
