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

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pagequilt::book {

class BookLinks {
 public:
  // documentDirectory: the absolute path of the directory the book is written to.
  explicit BookLinks(std::string documentDirectory);

  // The wanted name, or the first of "wanted-2", "wanted-3", ... not given out yet.
  std::string uniqueName(const std::string& wanted);

  // The identity of the page at the URI (see pageIdentity; a directory
  // stands for its index.html), asked of the file system once per URI.
  const std::string& identityOf(const std::string& uri);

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
  // bytes it consumed.
  std::size_t settle(std::string_view text, std::string& out) const;

  // Settles the markers of other kinds than links ("R12;" gives kind 'R', index 12).
  void settleOthersWith(std::function<std::string(char kind, std::size_t index)> settleOther) {
    settleOther_ = std::move(settleOther);
  }

  std::size_t linkCount() const { return links_.size(); }

 private:
  struct Page {
    std::string anchor;
    std::unordered_map<std::string, std::string> ids;  // as written -> in the book
  };
  struct Link {
    std::size_t identity;  // index into identities_
    std::optional<std::string> fragment;
    std::string target;  // as written when absolute, else resolved
    bool writtenAbsolute;
  };

  std::size_t identityIndex(const std::string& uri);
  std::string resolvedLink(const Link& link) const;
  std::string fallbackOf(const Link& link) const;
  std::string localPath(const std::string& fileUri) const;

  std::string documentDirectory_;
  std::unordered_set<std::string> names_;
  std::vector<Page> pages_;
  std::unordered_map<std::string, std::size_t> pageByIdentity_;
  std::deque<std::string> identities_;  // a deque: identityOf hands out references
  std::unordered_map<std::string, std::size_t> identityByUri_;
  std::vector<Link> links_;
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
