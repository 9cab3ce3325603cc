// The PDF's outline (its bookmarks) from the book's table of contents, nested
// as the table is, one entry per page of the book, each leading to the
// page's section: Chromium writes a named destination for every element a
// link leads to, and the table of contents links to every section. The
// outline is added as an incremental update (new objects, a new catalog
// that names them, a cross-reference section and trailer after the
// original bytes), so Chromium's PDF stays as it was written. This reads
// PDFs as Chromium's Skia writes them: a cross-reference table, not a
// stream, and destinations in the catalog's /Dests dictionary.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "book/toc/contents.h"

namespace pagequilt::book {

// Up to size bytes of the PDF from offset; fewer at its end.
using PdfReader = std::function<std::string(std::uint64_t offset, std::size_t size)>;

// Why the fileSize bytes are not a whole PDF (empty, no PDF header, no end
// of file marker); nothing when they are.
std::optional<std::string> notAPdf(const PdfReader& read, std::uint64_t fileSize);

struct PdfUpdate {
  std::string bytes;    // to append to the file
  std::string failure;  // why there is none
};

// The update that gives the PDF its outline from the entries.
PdfUpdate outlineUpdate(const PdfReader& read, std::uint64_t fileSize,
                        const std::vector<ContentsEntry>& entries);

// The title as a PDF text string: UTF-16BE with its byte order mark, in hex;
// bytes that are not UTF-8 become U+FFFD.
std::string pdfTextString(std::string_view utf8);

}  // namespace pagequilt::book
