#include "pictures/picture_gather.h"

#include <iostream>
#include <string>

#include "core/constants.h"
#include "core/file_io.h"
#include "core/url.h"

namespace pagequilt {
namespace {

std::string picturesDirPath() { return joinPath(kOutputDir, kPicturesDir, kPathSeparator); }

void reportNotFound(const std::string& reference) {
  std::cerr << "ERROR: Seems like the picture \"" << reference
            << "\" was not found. Skipping this one.\n";
}

void reportCopyFailure(const std::string& destination) {
  std::cerr << "ERROR: Could not copy the file to \"" << destination << "\". Skipping this one.\n";
}

void downloadPicture(const std::string& reference, const Wget& wget) {
  if (wget.downloadInto(picturesDirPath(), reference) != 0) reportNotFound(reference);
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
  for (const std::string& reference : state.pictureRefs) {
    if (state.remoteMode) {
      downloadPicture(reference, wget);
    } else {
      copyPicture(reference);
    }
  }
}

}  // namespace pagequilt
