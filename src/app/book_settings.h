// What the command line's settings make of a book-mode run: the start page,
// the settings of each kind of book (the HTML book and the single file, the
// e-book, the PDF), the browser that prints the PDF, and what makes two runs
// the same run, so that an interrupted one is taken up only by itself.
#pragma once

#include <optional>
#include <string>

#include "book/epub/epub_book.h"
#include "book/html/book.h"
#include "book/page_location.h"
#include "book/pdf/pdf_book.h"
#include "core/records.h"

namespace pagequilt {

// The start page: a path, a file: URL of a local file, or an http(s) URL.
book::PageAddress startPageOf(const std::string& reference);

book::BookSettings htmlBookSettingsOf(const RunSettings& settings, const book::PageAddress& start);
book::EpubSettings epubSettingsOf(const RunSettings& settings, const book::PageAddress& start);
book::PdfSettings pdfSettingsOf(const RunSettings& settings, const book::PageAddress& start,
                                const std::string& chromium);

// The browser that prints the PDF (PAGEQUILT_CHROMIUM, else chromium on the
// PATH); otherwise why there is none.
struct PdfEngine {
  std::optional<std::string> program;
  std::string missing;
};
PdfEngine findPdfEngine();

// The start as given and the options that shape the book. Timeouts, pauses,
// robots.txt and what is shown do not make a run another one.
std::string resumeKeyOf(const RunSettings& settings, const std::string& startReference);

}  // namespace pagequilt
