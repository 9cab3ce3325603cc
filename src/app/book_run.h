// The book-mode run: the chain of pages followed by what each page declares
// as its next one, each page's content merged as one section of an HTML5
// book, and the book completed even when a page cannot be had.
#pragma once

#include <string>

#include "book/order/page_fetch.h"
#include "core/records.h"

namespace pagequilt {

// Performs one book-mode run from the start reference and returns the exit
// status: 0 when the chain ended normally, 1 when a page could not be had
// (the book then holds the pages before it) or the working directories
// could not be made.
// Remote pages are downloaded with libcurl, or with wget when the user gave
// wget's arguments (-a); -v shows each download.
int runBook(const RunSettings& settings, const std::string& startReference);

// The same with the page retrieval given, for tests.
int runBook(const RunSettings& settings, const std::string& startReference,
            book::PageFetcher& fetcher);

}  // namespace pagequilt
