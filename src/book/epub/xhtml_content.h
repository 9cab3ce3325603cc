// A page's content as XHTML, written anew from the parsed tree (the XML
// syntax cannot take the page's bytes as they are): elements with their
// XML names and namespaces, void elements closed, every attribute quoted,
// text escaped, entities written as the characters they stand for,
// comments left out. What EPUB does not allow is left out or mapped to what
// it does allow, in one pass driven by the content models of
// epub/content_model and under the safety policy of every output
// (content/script_safety); the meaning of the rest is unchanged.
#pragma once

#include "book/content/content.h"
#include "book/content/section_writer.h"
#include "book/epub/xml_writer.h"
#include "html/document.h"

namespace pagequilt::book {

// What a content document uses, for its entry in the package.
struct XhtmlFeatures {
  bool svg = false;
  bool mathml = false;
};

// Writes the content's nodes (the root's children) as XHTML; the rewriter
// decides links, ids and resources as for the HTML book.
XhtmlFeatures writeXhtmlContent(const PageContent& content, AttributeRewriter* rewriter,
                                XmlWriter& writer);

}  // namespace pagequilt::book
