// Book mode on arbitrary page bytes: parsing, the next-page candidates, the
// content and its bytes, the first page's stylesheets. Whatever the page,
// the book that holds it, parsed again as a browser would, must hold its
// content inside its section (nothing the content opened swallows the
// marker paragraph after it, nothing it closed reaches outside it), and no
// script: no <script>, no event handler, no javascript: URL.
#include <string>

#include "book/book_pages.h"
#include "book/content/book_links.h"
#include "book/content/content.h"
#include "book/content/page_rewriter.h"
#include "book/content/section_writer.h"
#include "book/order/next_page.h"
#include "book/resources/resources.h"
#include "core/text.h"
#include "fuzz_check.h"
#include "html/document.h"

namespace pagequilt::fuzzing {
namespace {

// The parts of a book that rewrite a page's attributes, made once: their
// records only grow.
struct BookParts {
  book::BookPages pages;
  book::BookDirectory directory{"/tmp/out"};
  book::BookLinks links{pages, directory, "/tmp/pagequilt-fuzz-links"};
  book::BookResources resources{book::ResourceMode::kPointAtOriginal, directory, "/tmp/out/p",
                                "/tmp"};
};

std::string bookOf(const html::Document& page, BookParts& parts) {
  const book::Referrer from{"http://example.org/a/b.html", true};
  std::string styles;
  book::BookWriter head(styles);
  book::writeStylesheetsOf(page, parts.resources, from, head);
  book::PageRewriter rewriter(parts.pages, parts.links, parts.resources, from);
  const std::string content = book::contentBytes(page, book::selectContent(page), &rewriter);
  return "<!DOCTYPE html><html><head>" + styles + "</head><body><section id=pq-section>" + content +
         "</section><p id=pq-after></p></body></html>";
}

// The element children of the book's body, and what in the book could run script.
struct Reading {
  std::string bodyChildren;
  std::string script;
};

void noteScript(html::Node element, std::string& script) {
  if (element.is("script")) script += "<script> ";
  for (std::size_t i = 0; i < element.attributeCount(); ++i) {
    const html::Attribute attribute = element.attributeAt(i);
    std::string value;
    for (char c : attribute.value) {
      if (static_cast<unsigned char>(c) > ' ') value += lowerAscii(c);
    }
    // A javascript: URL runs where a URL is expected, and through SVG's
    // animation of one; elsewhere the words are only text.
    const bool handler = attribute.name.size() > 2 && attribute.name.starts_with("on");
    const bool animated = attribute.name == "values" || attribute.name == "to" ||
                          attribute.name == "from" || attribute.name == "by";
    const bool scriptUrl = value.starts_with("javascript:") || value.starts_with("vbscript:") ||
                           (animated && value.find("javascript:") != std::string::npos);
    if (handler || scriptUrl) {
      script += std::string(attribute.name) + "=" + std::string(attribute.value) + " ";
    }
  }
}

Reading read(const std::string& book) {
  auto parsed = html::parse(book);
  if (!std::holds_alternative<html::Document>(parsed)) return {"too deep", ""};
  const html::Document& document = std::get<html::Document>(parsed);
  Reading reading;
  const html::Node body = document.body();
  for (std::size_t i = 0; i < body.childCount(); ++i) {
    const html::Node child = body.child(i);
    if (child.isElement()) {
      reading.bodyChildren +=
          child.tagName() + "#" + std::string(child.attribute("id").value_or("")) + " ";
    }
  }
  html::walk(document.root(), [&](html::Node node) {
    if (node.isElement()) noteScript(node, reading.script);
    return node.isElement();
  });
  return reading;
}

}  // namespace
}  // namespace pagequilt::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pagequilt;
  static fuzzing::BookParts parts;
  auto parsed = html::parse(fuzzing::asText(data, size));
  if (!std::holds_alternative<html::Document>(parsed)) return 0;
  const html::Document& page = std::get<html::Document>(parsed);
  book::nextPageCandidates(page);
  book::baseUri(page, "http://example.org/a/b.html");
  parts.pages.beginPage("http://example.org/a/b.html", "b.html");
  const std::string book = fuzzing::bookOf(page, parts);
  const fuzzing::Reading reading = fuzzing::read(book);
  if (reading.bodyChildren != "section#pq-section p#pq-after " &&
      reading.bodyChildren != "too deep") {
    fuzzing::reportBroken("the content's bytes stay inside their section",
                          "book: " + book + "\nbody children: " + reading.bodyChildren);
  }
  if (!reading.script.empty()) {
    fuzzing::reportBroken("the book holds no script",
                          "book: " + book + "\nscript: " + reading.script);
  }
  return 0;
}
