// The content of a page as the bytes the page itself wrote, balanced: every
// element that the content opens is closed inside it, and no end tag in it
// closes anything outside. Tags and text are copied from the page; only what
// the page left to the parser (an end tag it omitted) is written anew, and
// what the parser threw away (an end tag that closed nothing) is left out.
#pragma once

#include <string>

#include "book/content.h"
#include "html/document.h"

namespace pagequilt::book {

std::string contentBytes(const html::Document& page, const PageContent& content);

// Text made safe to stand in an attribute value in double quotes, or in text.
std::string escapeHtml(std::string_view text);

}  // namespace pagequilt::book
