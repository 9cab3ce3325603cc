// What of a page could run script in the book, which is read as a local
// file and mailed around: it keeps no script, whatever the page held.
// Elements: <script>, <base> (it would move every link of the book), a
// <meta http-equiv> (a refresh can lead to script), and frames or objects
// that show an HTML or SVG document written into a data: URL. Attributes:
// event handlers (on...), srcdoc (a document in an attribute), and any
// value that holds a javascript: or vbscript: URL.
#pragma once

#include "html/document.h"

namespace pagequilt::book {

bool isScriptElement(html::Node element);
bool isScriptAttribute(html::Node element, const html::Attribute& attribute);
// Whether any attribute of the element is one.
bool holdsScriptAttribute(html::Node element);
// Whether the text holds a javascript: or vbscript: URL, as a URL parser reads it.
bool namesScriptUrl(std::string_view value);

}  // namespace pagequilt::book
