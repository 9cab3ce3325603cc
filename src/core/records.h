// The two records every subsystem shares: the options of one run, filled once
// by the command line, and the state that the page loop carries from page to page.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/constants.h"

namespace pagequilt {

struct RunSettings {
  std::string outputFileName = kDefaultOutputFile;
  std::string wgetArguments;
  // Whether -a was given: book mode then downloads with wget, as asked.
  bool wgetArgumentsGiven = false;
  bool verbose = false;
  bool getPictures = false;
  // Book mode: pages read as HTML, chained by the next page they declare.
  bool book = false;
  // Book mode with every picture and stylesheet embedded in the document.
  bool singleFile = false;
  // Book mode written as an EPUB e-book.
  bool epub = false;
  // Book mode: the chain followed beyond the contents of the part the book
  // starts at (--whole).
  bool whole = false;
  // Book mode printed into a PDF by headless Chromium, on US letter paper
  // when asked (--paper=letter), else on A4.
  bool pdf = false;
  bool letterPaper = false;
  // Book mode: nothing on standard output and no progress line (-q); errors
  // and warnings still go to standard error.
  bool quiet = false;
  // Book mode: the longest one download may take (--timeout); the HTTP
  // client's own deadline when not given.
  std::optional<std::chrono::seconds> downloadTimeout;
  // Book mode: the reading order is printed instead of a book (--list).
  bool list = false;
  // E-book: the metadata given on the command line (--title, --author,
  // --language); empty takes the book's own.
  std::string bookTitle;
  std::string bookAuthor;
  std::string bookLanguage;
};

struct MergeState {
  // Base URL (remote mode) or directory (local mode) of the current page.
  std::string baseLocation;
  // Reference of the page to merge next; after resolvePage the local path being merged.
  std::string pageRef;
  // Name written into the current page's anchor.
  std::string pageName;
  // The first page's first separator tag, repeated when the document is closed.
  std::string separatorTag;
  unsigned long long linksFollowed = 0;
  bool remoteMode = false;
  std::vector<std::string> pictureRefs;
  // Where every page merged so far, and the one about to be, resolves (see
  // pageIdentity), so that a chain that leads back to one of them ends
  // instead of looping forever.
  std::unordered_set<std::string> mergedPages;
};

}  // namespace pagequilt
