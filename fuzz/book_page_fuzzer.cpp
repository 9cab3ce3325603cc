// Book mode on arbitrary page bytes: parsing, the next-page candidates, the
// content and its bytes. Whatever the page, its content must be balanced: put
// into a section followed by a marker paragraph, and parsed again as a browser
// would, the section must end where its end tag stands (nothing the content
// opened swallows the marker) and keep everything inside (nothing the content
// closed reaches outside it).
#include <string>

#include "book/content.h"
#include "book/next_page.h"
#include "book/section_writer.h"
#include "fuzz_check.h"
#include "html/document.h"

namespace pagequilt::fuzzing {
namespace {

// The element children of the body of the book that holds the content.
std::string bodyChildren(const std::string& content) {
  auto parsed = html::parse("<!DOCTYPE html><body><section id=pq-section>" + content +
                            "</section><p id=pq-after></p></body>");
  if (!std::holds_alternative<html::Document>(parsed)) return "too deep";
  const html::Document& book = std::get<html::Document>(parsed);
  std::string children;
  const html::Node body = book.body();
  for (std::size_t i = 0; i < body.childCount(); ++i) {
    const html::Node child = body.child(i);
    if (child.isElement())
      children += child.tagName() + "#" + std::string(child.attribute("id").value_or("")) + " ";
  }
  return children;
}

}  // namespace
}  // namespace pagequilt::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pagequilt;
  auto parsed = html::parse(fuzzing::asText(data, size));
  if (!std::holds_alternative<html::Document>(parsed)) return 0;
  const html::Document& page = std::get<html::Document>(parsed);
  book::nextPageCandidates(page);
  book::baseUri(page, "http://example.org/a/b.html");
  const std::string content = book::contentBytes(page, book::selectContent(page));
  const std::string children = fuzzing::bodyChildren(content);
  if (children != "section#pq-section p#pq-after " && children != "too deep") {
    fuzzing::reportBroken("the content's bytes stay inside their section",
                          "content: " + content + "\nbody children: " + children);
  }
  return 0;
}
