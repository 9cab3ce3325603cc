/*
 * Gives a book its output file in three stages: the constructor picks a partial path and opens a
 * stream on it, a write overload fills it, and finish() closes and renames it. The overloads
 * differ in who writes: the HTML book uses the stream, while the e-book and the PDF get the path.
 * Equal partial and final paths mark a target written directly, which is neither registered for
 * removal, renamed nor deleted.
 */
#include "app/book_file.h"

#include <cstdio>
#include <filesystem>

#include "book/epub/epub_book.h"
#include "book/html/book.h"
#include "book/pdf/pdf_book.h"
#include "core/interruption.h"

namespace pagequilt {
namespace {

// "out/book.html" becomes "out/.book.html.partial"; "/dev/null" comes back unchanged. Staying in
// the same directory lets a plain rename finish the job.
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
  // Registered before the file is opened, so an interrupt just after its creation already knows
  // what to remove.
  if (partialPath_ != documentPath_) interruption::removeOnInterrupt(partialPath_);
  stream_.open(partialPath_, std::ios::binary);
}

bool BookFile::finish() {
  // Closing flushes what is still buffered, so the stream's state counts only afterwards; an
  // earlier failed write still shows in it too.
  stream_.close();
  if (!stream_) return false;
  return partialPath_ == documentPath_ ||
         interruption::renameAndKeep(partialPath_, documentPath_) == 0;
}

void BookFile::discard() {
  stream_.close();
  if (partialPath_ != documentPath_) std::remove(partialPath_.c_str());
}

BookFile::Written BookFile::write(book::Book& book) {
  Written written;
  written.failure = book.write(stream_, documentPath_);
  // finish() is skipped after a failure, which keeps the book's own message and leaves the final
  // name untouched.
  if (!written.failure && !finish()) written.failure = cannotWrite();
  return written;
}

BookFile::Written BookFile::write(book::EpubBook& book) {
  book::EpubBook::Written epub = book.write(partialPath_);
  Written written{std::move(epub.leftOut), std::move(epub.failure)};
  if (!written.failure && !finish()) written.failure = cannotWrite();
  return written;
}

BookFile::Written BookFile::write(book::PdfBook& book) {
  std::error_code error;
  Written written;
  written.failure = book.print(std::filesystem::absolute(partialPath_, error).string());
  if (written.failure) {
    discard();
  } else if (!finish()) {
    written.failure = cannotWrite();
  }
  return written;
}

std::string BookFile::cannotWrite() const {
  return "Could not write to file \"" + documentPath_ + "\"";
}

}  // namespace pagequilt
