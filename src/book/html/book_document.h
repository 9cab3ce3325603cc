// The pieces of the merged book around the pages' content: an HTML5
// document whose head comes from the first page and whose body holds one
// section per page.
#pragma once

#include <string>

#include "book/book_writer.h"
#include "html/document.h"

namespace pagequilt::book {

// Every page is decoded to UTF-8 before it is read, and so is the book.
struct BookHead {
  std::string title;  // HTML text, as the first page wrote it, without markup
  std::string lang;
  // The classes of its <html> and <body>, which themes select on (mdBook's
  // colours, "html.light .content"): the book's own <html> and <body> carry
  // them, so those rules match in every section.
  std::string htmlClasses;
  std::string bodyClasses;
};

// What the copy of the book that is printed adds: a content security policy
// in the head, before anything it could govern, and a stylesheet after the
// manual's own; the sections that begin a chapter carry kChapterClass.
struct PrintCopy {
  std::string contentSecurityPolicy;
  std::string stylesheet;
};

inline constexpr char kChapterClass[] = "pagequilt-chapter";

// What the book takes from its first page: its title (else its first
// heading), its language and the classes of its <html> and <body>.
BookHead bookHead(const html::Document& firstPage);

// The book's opening up to its <body>; stylesMarkup: the head's
// stylesheets, as written by writeStylesheetsOf; print: for the printed copy.
void writeDocumentOpening(BookWriter& writer, const BookHead& head, std::string_view stylesMarkup,
                          const PrintCopy* print = nullptr);
// chapter: the section begins a chapter of the printed copy.
void writeSectionOpening(BookWriter& writer, const std::string& anchor, const std::string& source,
                         bool chapter = false);
void writeSectionClosing(BookWriter& writer);
void writeDocumentClosing(BookWriter& writer);

// The page's title for a reader, as HTML text in the page's own bytes: its
// <title>, else its first <h1>-<h3>, else empty.
// What a reader calls the page, as text: its <title>, else its first
// heading, white space collapsed.
std::string pageTitleText(const html::Document& page);

std::string pageTitle(const html::Document& page);

}  // namespace pagequilt::book
