// The links of a book, by where they lead rather than how they are written.
// While the chain is followed, every link of a page's content is written as a
// marker, since which pages the book will hold is known only at its end; the
// names of ids and anchors are handed out unique in the whole book, renamed
// readably ("intro-2") where a later page repeats one. When the chain has
// ended, settle() replaces each marker: a link to a merged page becomes the
// anchor of its section or the (renamed) id its fragment names; any other
// link keeps leading where it led (the absolute URL, or the path from the
// book's directory to the local file). Pictures and other resources point
// where they pointed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/fingerprints.h"
#include "core/record_file.h"

namespace pagequilt::book {

// What the book remembers stays small however long the chain: the links
// wait in a file until they are settled, names and ids are remembered by
// fingerprint, and only a page's identity and anchor are kept for each page.
class BookLinks {
 public:
  // documentDirectory: the absolute path of the directory the book is
  // written to; spillPath: a file in the temporary directory for the links.
  BookLinks(std::string documentDirectory, std::string spillPath);

  // The wanted name, or the first of "wanted-2", "wanted-3", ... not given out yet.
  std::string uniqueName(const std::string& wanted);

  // The identity of the page at the URI (see pageIdentity; a directory
  // stands for its index.html). Recent answers are kept, so that the file
  // system is asked once for the many links to the same page.
  std::string identityOf(const std::string& uri);

  // A page begins; returns its section's anchor, made unique.
  std::string beginPage(const std::string& identity, const std::string& wantedAnchor);

  // The name an id (or <a name>) of the current page has in the book.
  std::string claimId(const std::string& id);

  // What an href of the current page becomes: a marker, or nothing when it
  // stays as written (a scheme that is not http, https or file).
  std::optional<std::string> linkValue(std::string_view href, const std::string& base);

  // Where a resource the page shows is found from the book, escaped for an
  // attribute: the absolute URL or the path from the book's directory;
  // nothing when it stays as written (data:, or another scheme).
  std::optional<std::string> resourceValue(std::string_view reference,
                                           const std::string& base) const;

  // The text with every marker settled, appended to out. A marker cut by
  // the end of the text is left in `text`'s tail: settle returns how many
  // bytes it consumed. Settling in the order the links were made reads
  // their file once.
  std::size_t settle(std::string_view text, std::string& out);

  // Settles the markers of other kinds than links ("R12;" gives kind 'R', index 12).
  void settleOthersWith(std::function<std::string(char kind, std::size_t index)> settleOther) {
    settleOther_ = std::move(settleOther);
  }

  std::size_t linkCount() const { return links_.count(); }
  // Whether the links' file failed, so that some link could not be settled.
  bool failed() const { return links_.failed(); }

 private:
  struct Link {
    std::string identity;
    std::optional<std::string> fragment;
    std::string target;  // as written when absolute, else resolved
    bool writtenAbsolute = false;
  };

  // Claims the wanted name; returns its suffix (0: the name as wanted).
  std::uint32_t claimName(const std::string& wanted);
  std::optional<Link> storedLink(std::size_t index);
  std::string resolvedLink(const Link& link) const;
  std::string fallbackOf(const Link& link) const;
  std::string localPath(const std::string& fileUri) const;

  std::string documentDirectory_;
  FingerprintMap names_;              // a name given out -> the next suffix to try for it
  FingerprintMap ids_;                // (page number, id as written) -> its name's suffix
  std::vector<std::string> anchors_;  // by page number
  std::unordered_map<std::string, std::size_t> pageByIdentity_;
  std::unordered_map<std::string, std::string> identityByUri_;
  RecordFile links_;
  std::function<std::string(char, std::size_t)> settleOther_;
};

// The number between a marker's kind and its ";", if it is one.
std::optional<std::size_t> markerIndex(std::string_view digits);

// A byte that stands for a reference while a stylesheet is being rewritten.
inline constexpr char kPlaceholder = '\x02';

// The text without the bytes that open markers or placeholders: a page's
// stylesheet is text, and those control bytes mean nothing in it.
std::string withoutMarkerBytes(std::string_view text);

// The CSS with every url(...) and @import string resolved by `resolve`.
std::string rewriteCssUrls(
    std::string_view css,
    const std::function<std::optional<std::string>(std::string_view)>& resolve);

}  // namespace pagequilt::book
