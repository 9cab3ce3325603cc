// The steps of a book-mode run after the chain has ended: the pictures and
// stylesheets gathered, the book written into its file, and the summary of
// how the book covers the manual's contents. Each says on the console what
// went wrong and returns whether the run is whole.
#pragma once

#include <optional>
#include <string>
#include <type_traits>

#include "app/book_file.h"
#include "app/console.h"
#include "book/order/page_fetch.h"
#include "book/order/reading_order.h"
#include "book/pdf/pdf_book.h"

namespace pagequilt {

// The summary's first line; with a contents page, how the book covers it,
// and false after naming the listed pages it lacks.
template <typename AnyBook>
bool reportCoverage(const AnyBook& book, const book::ReadingOrder& order, Console& console) {
  const std::optional<book::Coverage> coverage = order.coverage();
  if (!coverage) {
    console.say("");
    console.say(">> Merged " + std::to_string(book.pageCount()) + " files.");
    return true;
  }
  console.say("");
  console.say(">> " + coverage->summary(book.pageCount()));
  const std::optional<std::string> shortfall = coverage->shortfall();
  if (shortfall) console.warn("ERROR: " + *shortfall);
  return !shortfall;
}

template <typename AnyBook>
void gatherResources(AnyBook& book, book::PageFetcher& fetcher, Console& console) {
  if (book.anyResourcesToGather()) console.say(">> getting pictures...");
  for (const std::string& failure : book.gatherResources(fetcher)) {
    console.warn("ERROR: " + failure);
  }
}

// Writes the book into its file; false after saying why not. The PDF's
// writing takes the browser's time: a line says what the run waits for.
template <typename AnyBook>
bool writeInto(AnyBook& book, BookFile& file, Console& console) {
  if constexpr (std::is_same_v<AnyBook, book::PdfBook>) console.say(">> printing the PDF...");
  const BookFile::Written written = file.write(book);
  for (const std::string& leftOut : written.leftOut) console.warn(">> " + leftOut);
  if (written.failure) console.warn("ERROR: " + *written.failure + ". Exit.");
  return !written.failure;
}

}  // namespace pagequilt
