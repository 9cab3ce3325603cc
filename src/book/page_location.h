// Where a book's pages are: every page is known by its address (a file: URI
// for local pages, so that local and remote links resolve alike), parsed
// once, by an identity that two spellings of one page share, and by an
// anchor in the merged book.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pagequilt::book {

// A local page named by its directory ("guide/" or "guide") is the
// directory's index.html, as a web server would answer; other URIs stay.
std::string pageInDirectory(const std::string& uri);

// The page a reference of a page (resolved against base) leads to, without
// its fragment; a local directory stands for its index.html.
std::string pageAt(std::string_view reference, const std::string& base);

// A page's address, parsed once from the text the page was reached by and
// passed on as it is: its parts, and the identity that every spelling of the
// page shares (the canonical local path, or the URL without fragment with
// scheme and host in lower case), which the loop check and the reading order
// compare.
class PageAddress {
 public:
  // The address as the page was reached by, a file: or http(s): URI; any
  // other text is an address but not a page's (see isPage).
  explicit PageAddress(std::string uri);

  // The start page: an http(s) URL stays as it is, anything else is a local
  // path, made absolute; a local directory stands for its index.html.
  static PageAddress ofStart(const std::string& reference);
  // The page a reference of a page (resolved against base) leads to; see pageAt.
  static PageAddress reachedBy(std::string_view reference, const std::string& base);

  const std::string& uri() const { return uri_; }        // the text as reached
  const std::string& origin() const { return origin_; }  // scheme and host, lower case
  const std::string& path() const { return path_; }      // percent-escapes kept
  const std::optional<std::string>& localPath() const { return localPath_; }  // file: only
  const std::optional<std::string>& fragment() const { return fragment_; }
  const std::string& identity() const { return identity_; }

  bool isLocal() const { return localPath_.has_value(); }
  bool isRemote() const { return scheme_ == "http" || scheme_ == "https"; }
  bool isPage() const { return isLocal() || isRemote(); }

  // What the user is shown for the page: the local path or the URL.
  std::string displayName() const { return localPath_ ? *localPath_ : uri_; }
  // Where the page came from, for the book to say: its canonical local path
  // (a directory's index.html), or its URL without fragment.
  std::string sourceName() const;
  // The page's path, and for remote pages its query, as a reader would name
  // the page: the canonical local path, or the decoded URL path.
  std::string readerPath() const;

  bool operator==(const PageAddress& other) const { return uri_ == other.uri_; }

 private:
  std::string uri_;
  std::optional<std::string> scheme_;
  std::string origin_;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> localPath_;
  std::optional<std::string> fragment_;
  std::string identity_;
};

// Anchors: the page's location relative to the start page's directory
// ("index.html", "guide/intro.html"); the book makes them unique among its
// names.
class AnchorNamer {
 public:
  explicit AnchorNamer(const PageAddress& start);
  std::string anchorFor(const PageAddress& page) const;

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
