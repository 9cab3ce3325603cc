#include "book/order/page_reader.h"

#include <chrono>
#include <exception>

#include "html/encoding.h"
#include "html/xhtml_empty_elements.h"

namespace pagequilt::book {
namespace {

PageRead parseFetched(std::string bytes, const std::string& contentType,
                      const std::string& pageName) {
  // Refused before decoding, which may take several times its size.
  if (bytes.size() > html::kMaxPageBytes) {
    return "Could not read \"" + pageName + "\" as HTML: " + html::tooLargeReason();
  }
  std::string decoded = html::decodePage(bytes, contentType).utf8;
  std::string().swap(bytes);
  auto parsed = html::parse(html::withXhtmlEmptyElements(std::move(decoded)));
  if (auto* failure = std::get_if<html::ParseFailure>(&parsed)) {
    return "Could not read \"" + pageName + "\" as HTML: " + failure->reason;
  }
  return ReadPage(std::move(std::get<html::Document>(parsed)));
}

}  // namespace

PageRead readPage(PageFetcher& fetcher, const PageAddress& page) {
  FetchResult fetched = fetcher.fetch(page);
  if (auto* failure = std::get_if<FetchFailure>(&fetched)) return std::move(failure->message);
  return parseFetched(std::move(std::get<std::string>(fetched)), fetcher.contentTypeOf(page.uri()),
                      page.displayName());
}

// A page taken from the fetcher before its turn. Whoever sets started, under
// the mutex, parses it: a worker, or the caller when its turn comes first;
// result and done are under the mutex too.
struct ChainReader::Job {
  std::string bytes;
  std::size_t size = 0;  // of bytes, as taken
  std::string contentType;
  std::string pageName;
  bool started = false;
  bool done = false;
  PageRead result = std::string();
  std::exception_ptr thrown;  // by the parse on a worker, thrown again to the caller
};

ChainReader::ChainReader(PageFetcher& fetcher) : fetcher_(fetcher) {}

ChainReader::~ChainReader() = default;

void ChainReader::expect(const std::vector<PageAddress>& pages) {
  // What was taken from the fetcher already is not to be downloaded again.
  std::vector<PageAddress> toDownload;
  for (const PageAddress& page : pages) {
    if (!ahead_.contains(page.uri())) toDownload.push_back(page);
  }
  fetcher_.expect(toDownload);
  expected_ = pages;
  takeArrived();
}

PageRead ChainReader::read(const PageAddress& page) {
  // Its turn has come: no longer expected ahead, or a wait for a worker
  // below would take it from the fetcher again, to be held for good.
  std::erase_if(expected_, [&](const PageAddress& ahead) { return ahead.uri() == page.uri(); });
  takeArrived();
  const auto found = ahead_.find(page.uri());
  if (found == ahead_.end()) {
    FetchResult fetched = fetcher_.fetch(page);
    if (auto* failure = std::get_if<FetchFailure>(&fetched)) return std::move(failure->message);
    const std::string contentType = fetcher_.contentTypeOf(page.uri());
    // What arrived while this page downloaded parses beside it.
    takeArrived();
    return parseFetched(std::move(std::get<std::string>(fetched)), contentType, page.displayName());
  }
  const std::shared_ptr<Job> job = found->second;
  ahead_.erase(found);
  bytesAhead_ -= job->size;
  return resultOf(*job);
}

const ReadPage* ChainReader::parsedAhead(const PageAddress& page) {
  const auto found = ahead_.find(page.uri());
  if (found == ahead_.end()) return nullptr;
  std::lock_guard lock(mutex_);
  // Done, the job is no worker's any more.
  return found->second->done ? std::get_if<ReadPage>(&found->second->result) : nullptr;
}

// Every page expected whose download has ended, in the order expected,
// while there is room ahead.
void ChainReader::takeArrived() {
  for (const PageAddress& page : expected_) {
    if (ahead_.size() >= kMaxPagesAhead) return;
    if (ahead_.contains(page.uri())) continue;
    const std::optional<std::size_t> size = fetcher_.arrivedSize(page);
    if (!size || *size > kMaxBytesAhead) continue;
    if (!ahead_.empty() && bytesAhead_ + *size > kMaxBytesAhead) continue;
    auto job = std::make_shared<Job>();
    job->pageName = page.displayName();
    FetchResult fetched = fetcher_.fetch(page);
    if (auto* failure = std::get_if<FetchFailure>(&fetched)) {
      job->result = std::move(failure->message);
      job->started = job->done = true;
    } else {
      job->bytes = std::move(std::get<std::string>(fetched));
      job->size = job->bytes.size();
      bytesAhead_ += job->size;
      job->contentType = fetcher_.contentTypeOf(page.uri());
      queue(job);
    }
    ahead_.emplace(page.uri(), std::move(job));
  }
}

// A page parses in about the time the caller takes to merge one: a few
// workers keep up with it.
void ChainReader::queue(const std::shared_ptr<Job>& job) {
  if (workers_ == nullptr) workers_ = std::make_unique<WorkerPool>();
  workers_->run([this, job] { parse(*job); });
}

// A job no worker has begun is done here rather than waited for; while a
// worker parses it, the downloads go on.
PageRead ChainReader::resultOf(Job& job) {
  std::unique_lock lock(mutex_);
  if (!job.started) {
    job.started = true;
    lock.unlock();
    return parseFetched(std::move(job.bytes), job.contentType, job.pageName);
  }
  while (!job.done) {
    if (done_.wait_for(lock, std::chrono::milliseconds(1)) == std::cv_status::timeout) {
      lock.unlock();
      takeArrived();
      lock.lock();
    }
  }
  if (job.thrown) std::rethrow_exception(job.thrown);
  return std::move(job.result);
}

void ChainReader::parse(Job& job) {
  {
    std::lock_guard lock(mutex_);
    if (job.started) return;
    job.started = true;
  }
  PageRead result = std::string();
  std::exception_ptr thrown;
  try {
    result = parseFetched(std::move(job.bytes), job.contentType, job.pageName);
  } catch (...) {
    thrown = std::current_exception();
  }
  {
    std::lock_guard lock(mutex_);
    job.result = std::move(result);
    job.thrown = std::move(thrown);
    job.done = true;
  }
  done_.notify_all();
}

}  // namespace pagequilt::book
