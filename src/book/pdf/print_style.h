// What the tool adds to the copy of the book that Chromium prints: a print
// stylesheet (paper, margins, page numbers in the foot, each chapter on a
// new page, code that wraps and stays light, tables and pictures within
// the width, no link underlines the manual did not ask for) and a content
// security policy that lets the copy load nothing but what it embeds.
// Both are plain text; the book's writer escapes them where they stand.
#pragma once

#include <string>

namespace pagequilt::book {

enum class PaperSize { kA4, kLetter };

// The stylesheet, written after the manual's own so that it wins where they
// meet on the same element, with selectors no stronger than needed so that
// the manual's own choices (an underline it asks for) still stand.
std::string printStylesheet(PaperSize paper);

// Nothing may be fetched: every picture, stylesheet and font of the printed
// copy is a data: URI or inline, so that is all it may load.
std::string printContentSecurityPolicy();

}  // namespace pagequilt::book
