// The book as a PDF: the HTML book with everything embedded (as
// --single-file writes it) and the print additions (print_style), written
// into the temporary directory once the chain has ended and printed there
// by headless Chromium into the PDF's file; the PDF is checked and given
// the table of contents as its outline before it is called written.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "book/html/book.h"
#include "book/pdf/print_style.h"

namespace pagequilt::book {

struct PdfSettings {
  PageAddress start;
  std::string tmpDirectory;  // absolute
  std::string chromium;      // the program (findChromium)
  PaperSize paper = PaperSize::kA4;
  std::chrono::seconds timeLimit{600};
};

class PdfBook : public Book {
 public:
  explicit PdfBook(const PdfSettings& settings);

  // Prints the whole book into the file at pdfPath; why it could not, if
  // it could not.
  std::optional<std::string> print(const std::string& pdfPath);

 private:
  PdfSettings settings_;
};

}  // namespace pagequilt::book
