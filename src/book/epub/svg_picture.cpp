#include "book/epub/svg_picture.h"

#include <variant>

#include "book/content/content.h"
#include "book/epub/xhtml_content.h"
#include "book/epub/xml_writer.h"
#include "html/document.h"

namespace pagequilt::book {

std::optional<std::string> cleanSvg(std::string_view svg) {
  auto parsed = html::parse(std::string(svg));
  const auto* page = std::get_if<html::Document>(&parsed);
  if (page == nullptr) return std::nullopt;
  const html::Node body = page->body();
  // The picture is the first <svg> of the body; what stood around it in
  // the file is left out.
  PageContent picture;
  picture.root = body;
  bool found = false;
  for (std::size_t i = 0; i < body.childCount(); ++i) {
    const html::Node child = body.child(i);
    if (!found && child.isElement() && child.elementNamespace() == html::ElementNamespace::kSvg &&
        child.is("svg")) {
      found = true;
    } else {
      picture.dropped.insert(child.id());
    }
  }
  if (!found) return std::nullopt;
  std::string out;
  XmlWriter writer(out);
  writer.declaration();
  writeXhtmlContent(picture, nullptr, writer);
  out += '\n';
  return out;
}

}  // namespace pagequilt::book
