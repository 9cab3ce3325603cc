// The one safety policy of every output (the HTML book, the single file and
// the e-book): what of a page could run script in a book that is read as a
// local file and mailed around, or could reach the reader's own files. The
// book keeps no script, whatever the page held.
// Elements: <script>, <base> (it would move every link of the book), a
// <meta http-equiv> (a refresh can lead to script), frames or objects that
// show an HTML or SVG document written into a data: URL, and SVG animations
// that would set an event handler.
// Attributes: event handlers (on..., in HTML, SVG and MathML alike), srcdoc
// (a document in an attribute), any value that holds a javascript: or
// vbscript: URL in any spelling a browser accepts (any case, blanks, tabs,
// line breaks or control characters anywhere in it; entities are read by the
// parser before), which covers href, xlink:href, a form's action, a button's
// formaction and SVG's <set>/<animate> to, from and values; and, on a page of
// a web site, a value that names a file: URL (an SVG <image>, <use> or
// <feImage>, a MathML <mglyph>, a link, anything): the remote page cannot
// have meant the reader's files.
#pragma once

#include <string_view>

#include "html/document.h"

namespace pagequilt::book {

bool isScriptElement(html::Node element);
bool isScriptAttribute(html::Node element, const html::Attribute& attribute);
// Whether the attribute of a remote page (remotePage: it came from a web
// site rather than a local file) names a file: URL. A writer asks after its
// rewriter had its say, which refuses (and reports) the references it takes.
bool isLocalFileReference(const html::Attribute& attribute, bool remotePage);
// Whether any attribute of the element is one of either.
bool holdsUnsafeAttribute(html::Node element, bool remotePage);
// Whether the text holds a javascript: or vbscript: URL, as a URL parser reads it.
bool namesScriptUrl(std::string_view value);
// Whether the value, or an item of a ";"-separated list of values, is a file: URL.
bool namesFileUrl(std::string_view value);

// Whether an SVG file's bytes hold anything that could run script when the
// picture is opened on its own: a <script> or <foreignObject> element, an
// event handler, a script URL. Such a picture is not stored.
bool svgHoldsScript(std::string_view svg);

}  // namespace pagequilt::book
