#include "book/pdf/print_style.h"

#include "book/html/book_document.h"

namespace pagequilt::book {
namespace {

// The page numbers stand in the bottom margin box (Chromium draws @page
// margin boxes since version 131), so Chromium's own header and footer are
// turned off (--no-pdf-header-footer).
constexpr char kPageRules[] = R"(@page {
  margin: 18mm 16mm 20mm;
  @bottom-center {
    content: counter(page) " / " counter(pages);
    font: 9pt sans-serif;
    color: #444;
  }
}
)";

// Chapters begin on a new page; the table of contents before them too. The
// wrappers the content keeps lose their top margin: a negative one, which
// a theme sets to make room for a toolbar (mdBook's .page), would pull the
// chapter's first lines back onto the page before its break.
// Code wraps at the page's edge and is printed dark on a light ground;
// tables, pictures and media shrink to the width; links keep the manual's
// own decoration and lose the browser's (:where() adds no specificity).
constexpr char kBookRules[] = R"(section.pagequilt-page > div:first-child,
section.pagequilt-page > div:first-child > div:first-child,
section.pagequilt-page > div:first-child > div:first-child > div:first-child {
  margin-top: 0 !important;
}
h1, h2, h3, h4, h5, h6 { break-after: avoid-page; break-inside: avoid-page; }
pre, pre code, pre samp, pre kbd {
  white-space: pre-wrap !important;
  overflow-wrap: anywhere !important;
  overflow: visible !important;
  max-height: none !important;
}
pre {
  background: #f6f6f6 !important;
  color: #111 !important;
  border: 0.5pt solid #ccc !important;
  box-shadow: none !important;
  text-shadow: none !important;
}
pre * { background: transparent !important; text-shadow: none !important; }
img, svg, video, canvas, object, embed, iframe { max-width: 100% !important; }
img, video { height: auto !important; }
img, svg, figure { break-inside: avoid-page; }
table { max-width: 100% !important; }
td, th { overflow-wrap: anywhere; }
:where(a:link, a:visited) { text-decoration: none; }
)";

}  // namespace

std::string printStylesheet(PaperSize paper) {
  std::string css = "@page { size: ";
  css += paper == PaperSize::kLetter ? "letter" : "A4";
  css += "; }\n";
  css += kPageRules;
  css += std::string("section.") + kChapterClass + " { break-before: page; }\n";
  css += kBookRules;
  return css;
}

std::string printContentSecurityPolicy() {
  return "default-src 'none'; img-src data:; media-src data:; font-src data:; "
         "style-src 'unsafe-inline' data:";
}

}  // namespace pagequilt::book
