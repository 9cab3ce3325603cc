// The pieces of the merged book around the pages' content: an HTML5
// document whose head comes from the first page and whose body holds one
// section per page.
#pragma once

#include <string>
#include <vector>

#include "html/document.h"

namespace pagequilt::book {

struct BookHead {
  std::string charset = "UTF-8";
  std::string title;  // HTML text, as the first page wrote it, without markup
  std::string lang;
};

// What the book takes from its first page: the character set it declares
// (UTF-8 when none), its title (else its first heading) and its language.
BookHead bookHead(const html::Document& firstPage);

// styles: markup for the head (the first page's stylesheets).
std::string documentOpening(const BookHead& head, const std::string& styles = "");

struct TocEntry {
  std::string anchor;
  std::string title;  // HTML text
};

// <nav class="pagequilt-toc"> with one link per page, in chain order: its
// opening, one entry a page, its closing.
std::string tocOpening();
std::string tocEntry(const TocEntry& entry);
std::string tocClosing();
std::string sectionOpening(const std::string& anchor, const std::string& source);
std::string sectionClosing();
std::string documentClosing();

// The page's title for a reader, as HTML text in the page's own bytes: its
// <title>, else its first <h1>-<h3>, else empty.
std::string pageTitle(const html::Document& page);

}  // namespace pagequilt::book
