// The pages of a book and the names it gives out. Every page is known by its
// identity (one value for every spelling of its URI) and by the anchor of its
// section; ids and anchors share one namespace, made unique in the whole
// book: a later page's repeat of a name is renamed readably ("intro-2").
// What is remembered stays small however long the chain: names and ids by
// fingerprint, a page's identity and anchor, and the identities of recent URIs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "book/page_location.h"
#include "core/fingerprints.h"

namespace pagequilt::book {

class BookPages {
 public:
  // The address of the page at the URI (a local directory stands for its
  // index.html in its identity). Recent answers are kept, so that the file
  // system is asked once for the many links to the same page.
  PageAddress addressOf(const std::string& uri);
  std::string identityOf(const std::string& uri) { return addressOf(uri).identity(); }

  // A page begins; returns its section's anchor, made unique.
  std::string beginPage(const std::string& identity, const std::string& wantedAnchor);

  // The page with the identity repeats the merged page with the identity
  // first: links to it lead there.
  void sameAs(const std::string& identity, const std::string& first);

  // The number of the merged page with the identity (0 for the first), if any.
  std::optional<std::size_t> pageNumberOf(const std::string& identity) const;
  std::size_t pageCount() const { return anchors_.size(); }
  const std::string& anchorOf(std::size_t page) const { return anchors_[page]; }

  // The name an id (or <a name>) of the current page has in the book.
  std::string claimId(const std::string& id);
  // The name the id that page wrote has in the book, if it wrote it.
  std::optional<std::string> idName(std::size_t page, const std::string& id) const;

  // The wanted name, or the first of "wanted-2", "wanted-3", ... not given out yet.
  std::string uniqueName(const std::string& wanted);

 private:
  // Claims the wanted name; returns its suffix (0: the name as wanted).
  std::uint32_t claimName(const std::string& wanted);

  FingerprintMap names_;              // a name given out -> the next suffix to try for it
  FingerprintMap ids_;                // (page number + 1, id as written) -> its name's suffix
  std::vector<std::string> anchors_;  // by page number
  std::unordered_map<std::string, std::size_t> pageByIdentity_;
  std::unordered_map<std::string, PageAddress> addressByUri_;
};

}  // namespace pagequilt::book
