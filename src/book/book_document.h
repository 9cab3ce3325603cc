// The pieces of the merged book around the pages' content: an HTML5
// document whose head comes from the first page and whose body holds one
// section per page.
#pragma once

#include <string>

#include "html/document.h"

namespace pagequilt::book {

struct BookHead {
  std::string charset = "UTF-8";
  std::string title;  // as the first page wrote it, markup-free text
  std::string lang;
};

// What the book takes from its first page: the character set it declares
// (UTF-8 when none), its title (else its first heading) and its language.
BookHead bookHead(const html::Document& firstPage);

std::string documentOpening(const BookHead& head);
std::string sectionOpening(const std::string& anchor, const std::string& source);
std::string sectionClosing();
std::string documentClosing();

// The page's title for a reader: its <title>, else its first <h1>-<h3>, else empty.
std::string pageTitle(const html::Document& page);

}  // namespace pagequilt::book
