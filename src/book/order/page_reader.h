// A page of the book read as a browser reads it: fetched, decoded from its
// own encoding (its byte order mark, the server's charset, its <meta>) into
// UTF-8, and parsed.
#pragma once

#include <string>
#include <variant>

#include "book/order/page_fetch.h"
#include "html/document.h"

namespace pagequilt::book {

// The page, or the sentence that says why it cannot be had.
std::variant<html::Document, std::string> readPage(PageFetcher& fetcher, const PageAddress& page);

}  // namespace pagequilt::book
