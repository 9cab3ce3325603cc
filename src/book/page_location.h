// Where a book's pages are: every page is known by a URI (file: for local
// pages, so that local and remote links resolve alike), by an identity that
// two spellings of one page share, and by an anchor in the merged book.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pagequilt::book {

// An http(s) URL stays as it is; anything else is a local path, made absolute.
std::string startUri(const std::string& reference);

// A local page named by its directory ("guide/" or "guide") is the
// directory's index.html, as a web server would answer; other URIs stay.
std::string pageInDirectory(const std::string& uri);

// The page a reference of a page (resolved against base) leads to, without
// its fragment; a local directory stands for its index.html.
std::string pageAt(std::string_view reference, const std::string& base);

// What the user is shown for the page: the local path or the URL.
std::string displayName(const std::string& uri);

// Where the page came from, for the book to say: its canonical local path,
// or its URL without fragment.
std::string sourceName(const std::string& uri);

// One value for every spelling of a page: the canonical local path, or the
// URL without fragment with scheme and host in lower case.
std::string pageIdentity(const std::string& uri);

// Anchors: the page's location relative to the start page's directory
// ("index.html", "guide/intro.html"); the book makes them unique among its
// names.
class AnchorNamer {
 public:
  explicit AnchorNamer(const std::string& startUri);
  std::string anchorFor(const std::string& uri) const;

 private:
  std::string startDirectory_;  // the start page's path up to its last "/"
  std::string startOrigin_;
};

// The directory the book is written to, and how files are seen from it.
class BookDirectory {
 public:
  explicit BookDirectory(std::string absolutePath) : path_(std::move(absolutePath)) {}

  // The percent-encoded path from the book's directory to the file of a
  // file: URI, with the URI's fragment.
  std::string pathTo(const std::string& fileUri) const;

  // Where a resource a page refers to (resolved against base) is found from
  // the book: the absolute URL, or the path from the book's directory;
  // nothing when it stays as written (data:, or another scheme).
  std::optional<std::string> resourceLocation(std::string_view reference,
                                              const std::string& base) const;

 private:
  std::string path_;
};

}  // namespace pagequilt::book
