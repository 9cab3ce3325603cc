// Getting the bytes of a book's pages and resources: local files read as
// they are, remote ones downloaded with libcurl (or with wget when the user
// gave wget's arguments), each into a file of its own in the temporary
// directory so that no page is ever read in place of another.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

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
  // The page's bytes; uri is a file: or http(s): URI without fragment.
  virtual FetchResult fetch(const std::string& uri) = 0;

  using FetchSink = std::function<void(std::size_t index, FetchResult fetched)>;
  // Hands what fetch would give for each of the URIs to take, one at a time
  // in the order of uris; a fetcher may get them several at once. This one
  // fetches them one after another. publicOnly: refuse what a server on a
  // loopback or private address would send, where the fetcher can tell.
  virtual void fetchAll(const std::vector<std::string>& uris, const FetchSink& take,
                        bool publicOnly = false);

  // Whether a page fetched so far came from a server on a public address.
  virtual bool pagesCameFromPublicAddress() const { return false; }

  // Where fetch found the page at uri: uri itself, or where redirects led,
  // which is what the page's relative links are relative to.
  virtual std::string locationOf(const std::string& uri) const { return uri; }
};

// Reads file: URIs from disk and downloads http(s): URIs with wget into
// tmpDir, with the user's wget arguments.
class WgetPageFetcher : public PageFetcher {
 public:
  WgetPageFetcher(std::string tmpDir, const Wget& wget) : tmpDir_(std::move(tmpDir)), wget_(wget) {}
  FetchResult fetch(const std::string& uri) override;

 private:
  std::string tmpDir_;
  const Wget& wget_;
  unsigned downloads_ = 0;
};

// Reads file: URIs from disk and downloads http(s): URIs with the client:
// pages one after another over the connection it keeps, resources several
// at a time.
class CurlPageFetcher : public PageFetcher {
 public:
  CurlPageFetcher(std::string tmpDir, HttpClient& client)
      : tmpDir_(std::move(tmpDir)), client_(client) {}
  FetchResult fetch(const std::string& uri) override;
  void fetchAll(const std::vector<std::string>& uris, const FetchSink& take,
                bool publicOnly) override;
  std::string locationOf(const std::string& uri) const override;
  bool pagesCameFromPublicAddress() const override { return publicPages_; }

 private:
  std::string tmpDir_;
  HttpClient& client_;
  std::unordered_map<std::string, std::string> redirected_;
  unsigned pages_ = 0;
  unsigned resources_ = 0;
  bool publicPages_ = false;
};

}  // namespace pagequilt::book
