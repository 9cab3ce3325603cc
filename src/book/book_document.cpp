/*
 * Reads from a parsed page the few facts the book needs around its content, and writes the markup
 * that frames the pages. The writing functions hold no state and return only strings, so their
 * caller keeps the order: documentOpening, the table of contents from tocOpening to tocClosing, a
 * sectionOpening and sectionClosing around each page, and documentClosing last. An entry of the
 * table reaches its page only when tocEntry and sectionOpening are given the same anchor.
 */
#include "book/book_document.h"

#include "book/section_writer.h"
#include "core/constants.h"
#include "core/text.h"

namespace pagequilt::book {
namespace {

// "text/html; charset=ISO-8859-1" gives "ISO-8859-1".
std::string charsetOfContentType(std::string_view contentType) {
  // The search runs on a lower-case copy, but the value is cut from the original and keeps its
  // case. In the example above the match is at 11 and the value starts 8 further, at 19.
  const std::size_t at = lowerCopy(contentType).find("charset=");
  if (at == std::string::npos) return {};
  std::string_view value = contentType.substr(at + 8);
  if (!value.empty() && (value.front() == '"' || value.front() == '\'')) value.remove_prefix(1);
  const std::size_t end = value.find_first_of("\"'; \t");
  return std::string(value.substr(0, end));
}

// The first declaration in document order that gives a non-empty name wins; a meta element with an
// empty one does not end the search.
std::string declaredCharset(const html::Document& page) {
  std::string charset;
  html::walk(page.root(), [&](html::Node node) {
    if (!charset.empty() || !node.isElement()) return false;
    if (node.is("meta")) {
      if (const auto value = node.attribute("charset")) {
        charset = std::string(*value);
      } else if (const auto equiv = node.attribute("http-equiv");
                 equiv && lowerCopy(*equiv) == "content-type") {
        charset = charsetOfContentType(node.attribute("content").value_or(""));
      }
    }
    return true;
  });
  return charset;
}

// The first match in document order, whichever of the names it bears: asked for h1 to h3, it finds
// an h2 that stands ahead of the h1. The node returned is not valid when nothing matches.
html::Node firstElement(const html::Document& page, std::initializer_list<std::string_view> names) {
  html::Node found;
  html::walk(page.root(), [&](html::Node node) {
    if (found.valid() || !node.isElement()) return false;
    for (std::string_view name : names) {
      if (node.is(name)) {
        found = node;
        return false;
      }
    }
    return true;
  });
  return found;
}

}  // namespace

// The element's text as the page wrote it (its own character set and
// character references), white space collapsed: the parser's decoded text
// would be UTF-8, wrong in a book that keeps another character set. Text
// that holds something like a tag is written from its decoded form instead.
std::string writtenText(const html::Document& page, html::Node element) {
  std::string text;
  html::walk(element, [&](html::Node node) {
    if (!node.isText()) return node.isElement();
    const std::string_view written = page.bytes(node.sourceText());
    text += written.find('<') == std::string_view::npos ? std::string(written)
                                                        : escapeHtml(node.text());
    return false;
  });
  return html::collapseWhitespace(text);
}

std::string pageTitle(const html::Document& page) {
  const html::Node title = firstElement(page, {"title"});
  if (title.valid()) {
    std::string text = writtenText(page, title);
    // A title of nothing but white space collapses to an empty text and counts as missing, so the
    // heading is tried.
    if (!text.empty()) return text;
  }
  const html::Node heading = firstElement(page, {"h1", "h2", "h3"});
  return heading.valid() ? writtenText(page, heading) : std::string();
}

BookHead bookHead(const html::Document& firstPage) {
  BookHead head;
  const std::string charset = declaredCharset(firstPage);
  if (!charset.empty()) head.charset = charset;
  head.title = pageTitle(firstPage);
  if (firstPage.root().valid())
    head.lang = std::string(firstPage.root().attribute("lang").value_or(""));
  return head;
}

std::string documentOpening(const BookHead& head, const std::string& styles) {
  std::string opening = "<!DOCTYPE html>\n<html";
  if (!head.lang.empty()) opening += " lang=\"" + escapeHtml(head.lang) + "\"";
  opening += ">\n<head>\n<meta charset=\"" + escapeHtml(head.charset) + "\">\n";
  // The title is HTML text already; escaping it again would show its character references as
  // written instead of the characters.
  opening += "<title>" + head.title + "</title>\n";
  opening += styles + kGeneratorComment + "\n</head>\n<body>\n";
  return opening;
}

std::string tocOpening() { return "<nav class=\"pagequilt-toc\">\n<ul>\n"; }

std::string tocEntry(const TocEntry& entry) {
  return "<li><a href=\"#" + escapeHtml(entry.anchor) + "\">" + entry.title + "</a></li>\n";
}

std::string tocClosing() { return "</ul>\n</nav>\n"; }

std::string sectionOpening(const std::string& anchor, const std::string& source) {
  return "<section class=\"pagequilt-page\" id=\"" + escapeHtml(anchor) + "\" data-source=\"" +
         escapeHtml(source) + "\">\n";
}

std::string sectionClosing() { return "\n</section>\n"; }

std::string documentClosing() { return "</body>\n</html>\n"; }

}  // namespace pagequilt::book
