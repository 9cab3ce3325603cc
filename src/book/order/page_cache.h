// The pages a book-mode run has downloaded, kept in a directory of their own
// until the run has finished, so that the same run taken up after an
// interruption asks the server only whether each page changed. Each page's
// body is a file of its own, in one of a few subdirectories; an index, appended to as each page
// arrives, names for each URL its file and what the answer said of it (ETag, Last-Modified,
// Content-Type, where redirects led, the server's address). A record an interruption cut short, and
// a file no record names, are not taken for a page. The index's record format is read and written
// here alone.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace pagequilt::book {

class PageCache {
 public:
  struct Page {
    std::string file;
    std::string etag;
    std::string lastModified;
    std::string contentType;
    std::string redirectedTo;
    std::string serverAddress;
  };

  // The pages the index in directory names; none when there is none. The
  // directory must exist.
  explicit PageCache(std::string directory);

  const Page* find(const std::string& url) const;
  std::size_t size() const { return pages_.size(); }
  // A file in the directory that no page has yet, for the next download.
  std::string newFile();
  // Records page for url (its body is in page.file, a file of newFile's);
  // a page kept before for url, and its file, are replaced. False when the
  // index could not be written: the page is then not kept.
  bool keep(const std::string& url, Page page);

 private:
  std::string directory_;
  std::string indexPath_;
  std::vector<bool> subdirectoriesMade_;
  std::unordered_map<std::string, Page> pages_;
  unsigned files_ = 0;
};

}  // namespace pagequilt::book
