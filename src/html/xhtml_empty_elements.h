// XHTML pages (an XML declaration first, or the XHTML namespace on their
// <html>) mean "<a id="x"/>" as an empty element, where an HTML parser reads
// an open <a> that takes the tables and lists after it along. Book mode
// reads such a page with each self-closed HTML element that is not void
// given its end tag, so that the parser builds the tree the page's author
// meant; every other byte stays as it is, and HTML pages are not touched.
#pragma once

#include <string>
#include <string_view>

namespace pagequilt::html {

// Whether the page is XHTML by its first bytes.
bool isXhtmlPage(std::string_view page);

// The page with "</name>" after every self-closed start tag of a non-void
// HTML element outside SVG and MathML; an HTML page as it is.
std::string withXhtmlEmptyElements(std::string page);

}  // namespace pagequilt::html
