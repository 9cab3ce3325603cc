#include "book/page_fetch.h"

#include <cerrno>
#include <cstring>

#include "core/constants.h"
#include "core/file_io.h"
#include "core/uri.h"
#include "core/url.h"

namespace pagequilt::book {
namespace {

std::string reasonFor(int error) {
  return error == EISDIR || error == EINVAL ? "not a regular file" : std::strerror(error);
}

FetchResult readLocal(const std::string& path) {
  FileBytes read = readRegularFile(path);
  if (read.bytes) return std::move(*read.bytes);
  return FetchFailure{"Could not open file \"" + path + "\" (" + reasonFor(read.error) + ")"};
}

}  // namespace

FetchResult WgetPageFetcher::fetch(const std::string& uri) {
  if (isFileUri(uri)) return readLocal(pathFromFileUri(uri));
  const std::string file =
      joinPath(tmpDir_, "page-" + std::to_string(++downloads_) + ".html", kPathSeparator);
  const int status = wget_.downloadAs(file, uri);
  if (status != 0) {
    return FetchFailure{"Could not download \"" + uri + "\" (wget ended with status " +
                        std::to_string(status) + ")"};
  }
  FileBytes read = readRegularFile(file);
  if (read.bytes) return std::move(*read.bytes);
  return FetchFailure{"Could not read the download of \"" + uri + "\" (" + reasonFor(read.error) +
                      ")"};
}

}  // namespace pagequilt::book
