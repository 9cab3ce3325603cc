// The pictures, media and stylesheets a book shows. Without -p each keeps
// pointing at its file where it is. With -p each distinct source is fetched
// once into the pictures directory beside the book, under a name of its own
// (sources that share a file name get "name-2.png", ...); with
// --single-file each is embedded in the book as a data: URI, stylesheets as
// <style> elements. Stylesheets bring what they refer to (url(...),
// @import) along the same way; a stylesheet that imports itself is fetched
// once. A source that cannot be had keeps pointing at its original location;
// gather() says which.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "book/book_writer.h"
#include "book/page_fetch.h"
#include "book/page_location.h"

namespace pagequilt::book {

enum class ResourceMode { kPointAtOriginal, kGather, kEmbed };

class BookResources {
 public:
  // picturesDir: where gathered files go; tmpDir: where embedded ones wait.
  BookResources(ResourceMode mode, const BookDirectory& directory, std::string picturesDir,
                std::string tmpDir);

  // What a page's reference to a resource (resolved against base) becomes
  // in an attribute of the book; nothing keeps it as written.
  std::optional<Value> reference(std::string_view reference, const std::string& base);

  // The first page's stylesheets for the book's head: a <link>, or a
  // marker that becomes the <style> holding it; and a <style> of its own.
  void writeStylesheetLink(BookWriter& head, std::string_view href, const std::string& base,
                           std::string_view media);
  void writeStyleElement(BookWriter& head, std::string_view css, const std::string& base);

  // Whether gather() has anything to fetch.
  bool anyToGather() const;
  // Fetches every resource once, in the order first referred to, with the
  // stylesheets' own references (several at a time where the fetcher can).
  // Returns a sentence for each source that could not be had.
  std::vector<std::string> gather(PageFetcher& fetcher);

  // Appends what a marker of kResource, kResourceInStyle or kStylesheet becomes.
  void settle(MarkerKind kind, std::size_t index, std::string& out) const;

 private:
  struct Resource {
    std::string uri;
    std::string fallback;  // where it is found from the book
    bool stylesheet = false;
    std::string media;
    std::string name;  // in the pictures directory
    bool fetched = false;
    std::string css;  // a stylesheet's text, its references as markers
  };
  enum class Context { kAttribute, kHeadStyle, kStylesheetFile };

  std::optional<Value> inContext(std::string_view reference, const std::string& base,
                                 MarkerKind kind);
  std::size_t add(const std::string& uri, const std::string& fallback, bool stylesheet);
  std::string uniqueName(const std::string& uri);
  std::string filePath(const Resource& resource) const;
  std::optional<std::string> keep(std::size_t index, FetchResult fetched,
                                  const std::string& location);
  void keepStylesheet(std::size_t index, std::string_view text, const std::string& base);
  std::string settledCss(std::size_t index, std::vector<bool>& inProgress) const;
  std::string dataUri(std::size_t index, std::vector<bool>& inProgress) const;
  std::string valueIn(std::size_t index, Context context, std::vector<bool>& inProgress) const;
  void writeStylesheetElement(std::size_t index, std::string& out) const;

  ResourceMode mode_;
  const BookDirectory& directory_;
  std::string picturesDir_;
  std::string tmpDir_;
  std::vector<Resource> resources_;
  std::unordered_map<std::string, std::size_t> byUri_;
  std::unordered_map<std::string, int> namesTaken_;
};

// A data: URI of the bytes, with a media type from the name's extension.
std::string dataUriOf(const std::string& name, std::string_view bytes);

}  // namespace pagequilt::book
