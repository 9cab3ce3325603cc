/*
 * Sets up the parts every book shares and gathers its resources, handing back what went wrong as
 * one list of sentences.
 */
#include "book/book_core.h"

namespace pagequilt::book {

// links_ is handed pages_ and directory_, so both must stay declared before it.
BookCore::BookCore(const PageAddress& start, const std::string& documentDirectory,
                   const std::string& linksPath, ResourceMode mode,
                   const std::string& picturesDirectory, const std::string& tmpDirectory)
    : anchors_(start),
      directory_(documentDirectory),
      links_(pages_, directory_, linksPath),
      resources_(mode, directory_, picturesDirectory, tmpDirectory) {}

std::vector<std::string> BookCore::gatherResources(PageFetcher& fetcher) {
  // What was refused before the fetching comes first in the list.
  std::vector<std::string> failures = resources_.takeRefusals();
  for (std::string& failure : resources_.gather(fetcher)) failures.push_back(std::move(failure));
  for (std::string& refusal : resources_.takeRefusals()) failures.push_back(std::move(refusal));
  return failures;
}

}  // namespace pagequilt::book
