#include "pictures/picture_gather.h"

#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/constants.h"
#include "core/file_io.h"
#include "core/url.h"
#include "pictures/download_names.h"

namespace pagequilt {
namespace {

// Downloads running at once: enough to hide the latency of a remote server
// without crowding it.
constexpr size_t kMaxParallelDownloads = 8;

std::string picturesDirPath() { return joinPath(kOutputDir, kPicturesDir, kPathSeparator); }

void reportNotFound(const std::string& reference) {
  std::cerr << "ERROR: Seems like the picture \"" << reference
            << "\" was not found. Skipping this one.\n";
}

void reportCopyFailure(const std::string& destination) {
  std::cerr << "ERROR: Could not copy the file to \"" << destination << "\". Skipping this one.\n";
}

// Each reference once, where it first appears: a page that shows a picture
// many times needs it fetched only once.
std::vector<std::string> distinctReferences(const std::vector<std::string>& references) {
  std::unordered_set<std::string_view> seen;
  std::vector<std::string> distinct;
  for (const std::string& reference : references) {
    if (seen.insert(reference).second) distinct.push_back(reference);
  }
  return distinct;
}

void downloadPicture(const std::string& reference, const Wget& wget) {
  if (wget.downloadInto(picturesDirPath(), reference) != 0) reportNotFound(reference);
}

// For each URL, the index of the next one wget would save under the same
// name, or its own index when there is none.
std::vector<size_t> nextOfSameName(const std::vector<std::string>& urls) {
  std::vector<size_t> next(urls.size());
  std::unordered_map<std::string, size_t> last;
  for (size_t index = 0; index < urls.size(); ++index) {
    next[index] = index;
    auto [found, isNew] = last.try_emplace(downloadNameKey(urls[index]), index);
    if (!isNew) {
      next[found->second] = index;
      found->second = index;
    }
  }
  return next;
}

// Up to kMaxParallelDownloads downloads at once, those sharing a name one
// after the other in list order, so that wget numbers them as a sequential
// run does. What each wget wrote, and the message for one that failed, are
// passed on in list order as the downloads end, as a sequential run shows them.
void downloadSideBySide(const std::vector<std::string>& urls, const Wget& wget) {
  const std::vector<size_t> next = nextOfSameName(urls);
  std::set<size_t> ready;
  std::unordered_set<size_t> waiting;
  for (size_t index = 0; index < urls.size(); ++index) {
    if (next[index] != index) waiting.insert(next[index]);
  }
  for (size_t index = 0; index < urls.size(); ++index) {
    if (!waiting.contains(index)) ready.insert(index);
  }

  std::unordered_map<size_t, size_t> indexOfCommand;
  std::vector<std::optional<FinishedCommand>> finished(urls.size());
  size_t reported = 0;
  while (reported < urls.size()) {
    while (indexOfCommand.size() < kMaxParallelDownloads && !ready.empty()) {
      const size_t index = *ready.begin();
      ready.erase(ready.begin());
      indexOfCommand[wget.startDownloadInto(picturesDirPath(), urls[index])] = index;
    }
    FinishedCommand done = wget.waitForDownload();
    auto command = indexOfCommand.find(done.id);
    if (command == indexOfCommand.end()) return;  // the runner lost track; nothing to wait for
    const size_t index = command->second;
    indexOfCommand.erase(command);
    if (next[index] != index) ready.insert(next[index]);
    finished[index] = std::move(done);
    for (; reported < urls.size() && finished[reported]; ++reported) {
      std::cout << finished[reported]->output;
      std::cerr << finished[reported]->errors;
      if (finished[reported]->status != 0) reportNotFound(urls[reported]);
      finished[reported].reset();
    }
  }
}

void downloadPictures(const std::vector<std::string>& urls, const Wget& wget) {
  if (wget.downloadsMayOverlap()) {
    downloadSideBySide(urls, wget);
    return;
  }
  for (const std::string& url : urls) downloadPicture(url, wget);
}

void copyPicture(const std::string& reference) {
  OpenedFile source = openRegularFile(reference);
  if (source.error != 0) {
    reportNotFound(reference);
    return;
  }
  const std::string destination =
      joinPath(picturesDirPath(), lastSegment(reference, kPathSeparator), kPathSeparator);
  // Already in place; truncating the destination would destroy the source.
  if (isSameFile(destination, source.info)) return;
  if (copyIntoFile(source.file.get(), destination) != 0) reportCopyFailure(destination);
}

}  // namespace

void gatherPictures(const MergeState& state, const Wget& wget) {
  std::cout << ">> getting pictures...\n";
  // Not checked: when the directory is missing, every copy reports its own failure.
  makeDirectory(picturesDirPath());
  const std::vector<std::string> references = distinctReferences(state.pictureRefs);
  if (state.remoteMode) {
    downloadPictures(references, wget);
  } else {
    for (const std::string& reference : references) copyPicture(reference);
  }
}

}  // namespace pagequilt
