// Getting the bytes of a book's pages: local files read as they are, remote
// pages downloaded with wget, each into a file of its own in the temporary
// directory so that no page is ever read in place of another.
#pragma once

#include <string>
#include <variant>

#include "fetch/wget.h"

namespace pagequilt::book {

struct FetchFailure {
  std::string message;  // a whole sentence naming the page and the reason
};

using FetchResult = std::variant<std::string, FetchFailure>;

class PageFetcher {
 public:
  virtual ~PageFetcher() = default;
  // The page's bytes; uri is a file: or http(s): URI without fragment.
  virtual FetchResult fetch(const std::string& uri) = 0;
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

}  // namespace pagequilt::book
