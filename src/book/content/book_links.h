// The links of a book's pages, by where they lead rather than how they are
// written. While the chain is followed, each link of a page's content
// becomes a marker and a record in a file, since which pages the book will
// hold is known only at its end. Settled, a link to a merged page becomes
// the anchor of its section or the (renamed) id its fragment names; any other
// link keeps leading where it led: the absolute URL, or the path from the
// book's directory to the local file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "book/book_pages.h"
#include "book/book_writer.h"
#include "book/page_location.h"
#include "core/record_file.h"

namespace pagequilt::book {

class BookLinks {
 public:
  // recordPath: a file in the temporary directory for the links' records.
  BookLinks(BookPages& pages, const BookDirectory& directory, std::string recordPath);

  // What an href of the current page (resolved against base) becomes: a
  // marker, or nothing when it stays as written (a scheme that is not http,
  // https or file).
  std::optional<Value> linkValue(std::string_view href, const std::string& base);

  // Appends where the link of the marker leads, escaped for an attribute.
  // Settling in the order the links were made reads their file once.
  void settle(std::size_t index, std::string& out);

  // Where the link of the marker leads, for a book that settles links its
  // own way (one document per page): the merged page and the fragment as
  // written, or, for a link that leaves the book, the place it leads.
  struct Destination {
    std::optional<std::size_t> page;
    std::optional<std::string> fragment;  // percent-decoded
    std::string elsewhere;                // the absolute URL, unescaped, when no page
  };
  std::optional<Destination> destination(std::size_t index);

  // Whether the links' file failed, so that some link could not be settled.
  bool failed() const { return records_.failed(); }

  // Makes ready for settlers; false when the links' file failed.
  bool readyForSettlers() { return records_.flush(); }
  // Lets the records' file go once every link is settled.
  void letGo() { records_.close(); }

  // Settles links as settle() and destination() do, on a thread of its own: each settler
  // reads the links' file through a handle of its own. Only once the chain
  // has ended and readyForSettlers, when no link is added any more.
  class Settler {
   public:
    explicit Settler(const BookLinks& links) : links_(links), records_(links.records_) {}
    void settle(std::size_t index, std::string& out);
    std::optional<Destination> destination(std::size_t index);
    bool failed() const { return records_.failed(); }

   private:
    const BookLinks& links_;
    RecordFile::Reader records_;
  };

 private:
  struct Link {
    std::string identity;
    std::optional<std::string> fragment;
    std::string target;  // as written when absolute, else resolved
    bool writtenAbsolute = false;
  };

  static std::optional<Link> linkOf(std::optional<std::vector<std::string>> fields);
  std::string whereLinkLeads(const Link& link) const;
  Destination destinationOf(const Link& link) const;
  std::string fallbackOf(const Link& link) const;

  BookPages& pages_;
  const BookDirectory& directory_;
  RecordFile records_;
};

}  // namespace pagequilt::book
