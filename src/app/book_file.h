// The book's file. It is written under a name of its own beside its final
// one ("out/.out.html.partial"), which an interrupt removes, and renamed
// once whole, so that no interrupted or killed run leaves a cut book under
// the final name. A final name that is there and is no regular file (a
// device) is written directly.
#pragma once

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace pagequilt {

namespace book {
class Book;
class EpubBook;
class PdfBook;
}  // namespace book

class BookFile {
 public:
  explicit BookFile(const std::string& documentPath);

  bool isOpen() const { return stream_.is_open() && stream_.good(); }
  std::ostream& stream() { return stream_; }
  // Where the book is written until it is whole, for a writer that opens
  // the file itself (the e-book's zip) and writes nothing to stream().
  const std::string& partialPath() const { return partialPath_; }

  // Closes the file and gives it its final name; false when it could not be
  // written or renamed.
  bool finish();

  // Closes the file and removes it: there is no book to write.
  void discard();

  // What writing a book into the file came to.
  struct Written {
    std::vector<std::string> leftOut;  // what the book could not hold, one sentence each
    std::optional<std::string> failure;
  };
  // Writes the book and finishes the file.
  Written write(book::Book& book);
  Written write(book::EpubBook& book);
  // Chromium prints into the file; what it left is removed when that fails.
  Written write(book::PdfBook& book);

 private:
  std::string cannotWrite() const;

  std::string documentPath_;
  std::string partialPath_;
  std::ofstream stream_;
};

}  // namespace pagequilt
