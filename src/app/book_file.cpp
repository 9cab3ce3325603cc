/*
 * Chooses once, at construction, between the partial and the final path; the stream, the interrupt
 * handling and finish() all follow that choice.
 */
#include "app/book_file.h"

#include <filesystem>

#include "core/interruption.h"

namespace pagequilt {
namespace {

std::string partialPathFor(const std::string& documentPath) {
  std::error_code error;
  const auto status = std::filesystem::status(documentPath, error);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    return documentPath;
  }
  const std::filesystem::path path(documentPath);
  return (path.parent_path() / ("." + path.filename().string() + ".partial")).string();
}

}  // namespace

BookFile::BookFile(const std::string& documentPath)
    : documentPath_(documentPath), partialPath_(partialPathFor(documentPath)) {
  if (partialPath_ != documentPath_) interruption::removeOnInterrupt(partialPath_);
  stream_.open(partialPath_, std::ios::binary);
}

bool BookFile::finish() {
  stream_.close();
  // close() flushes the last buffered bytes and sets the fail bit if that fails, so checking after
  // it keeps a cut file from being renamed.
  if (!stream_) return false;
  return partialPath_ == documentPath_ ||
         interruption::renameAndKeep(partialPath_, documentPath_) == 0;
}

}  // namespace pagequilt
