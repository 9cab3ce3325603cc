// A page of the book read as a browser reads it: fetched, decoded from its
// own encoding (its byte order mark, the server's charset, its <meta>) into
// UTF-8, and parsed, with what the book needs of the page alone worked out
// (ReadPage). The chain's reader does that for the pages downloaded ahead on
// threads of its own, while the caller works on the pages before them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "book/order/page_fetch.h"
#include "book/order/read_page.h"
#include "core/worker_pool.h"
#include "html/document.h"

namespace pagequilt::book {

// The page, or the sentence that says why it cannot be had.
using PageRead = std::variant<ReadPage, std::string>;

PageRead readPage(PageFetcher& fetcher, const PageAddress& page);

// Reads a chain's pages one at a time, each as readPage reads it. A page
// expected ahead that is at hand (a local file, or a download that has
// ended) is taken from the fetcher and parsed on a worker thread while the
// caller merges the pages before it: parsing and choosing a page's content
// are more than half of book mode's work. Every call of the fetcher stays on
// the caller's thread, and the pages come out the same as readPage's,
// messages included.
class ChainReader {
 public:
  // Pages parsed ahead, waiting for their turn or on a worker: at most as
  // many as the fetcher keeps downloads ahead.
  static constexpr std::size_t kMaxPagesAhead = CurlPageFetcher::kMaxPagesAhead;
  // The pages parsed ahead hold at most this many bytes of source between
  // them (their trees some 25 times as much), one page alone excepted: a
  // page larger than this waits in the fetcher's file until its turn.
  static constexpr std::size_t kMaxBytesAhead = std::size_t{256} << 10;

  explicit ChainReader(PageFetcher& fetcher);
  ~ChainReader();
  ChainReader(const ChainReader&) = delete;
  ChainReader& operator=(const ChainReader&) = delete;

  PageRead read(const PageAddress& page);
  // The page, when it was parsed ahead and waits for its turn; null until
  // then. It stays the reader's, valid until the page is read.
  const ReadPage* parsedAhead(const PageAddress& page);
  // The pages to be read next, in order (see PageFetcher::expect).
  void expect(const std::vector<PageAddress>& pages);

 private:
  struct Job;
  void takeArrived();
  void queue(const std::shared_ptr<Job>& job);
  PageRead resultOf(Job& job);
  void parse(Job& job);

  PageFetcher& fetcher_;
  std::vector<PageAddress> expected_;
  std::unordered_map<std::string, std::shared_ptr<Job>> ahead_;  // by URI
  std::size_t bytesAhead_ = 0;                                   // their sources

  // A job's state, shared with the workers.
  std::mutex mutex_;
  std::condition_variable done_;  // a job is done
  // Started with the first job; the last member, so that its jobs end before
  // what they use goes.
  std::unique_ptr<WorkerPool> workers_;
};

}  // namespace pagequilt::book
