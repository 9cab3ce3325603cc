// The pictures, media and stylesheets a book shows. Without -p each keeps
// pointing at its file where it is. With -p each distinct source is fetched
// once into the pictures directory beside the book, under a name of its own
// (sources that share a file name get "name-2.png", ...); with
// --single-file each is embedded in the book as a data: URI, stylesheets as
// <style> elements. Stylesheets bring what they refer to (url(...),
// @import) along the same way; a stylesheet that imports itself is fetched
// once. A source that cannot be had is reported and keeps pointing at its
// original location.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "book/page_fetch.h"

namespace pagequilt::book {

enum class ResourceMode { kPointAtOriginal, kGather, kEmbed };

class BookResources {
 public:
  // picturesDir: where gathered files go; tmpDir: where embedded ones wait.
  BookResources(ResourceMode mode, std::string picturesDir, std::string tmpDir);

  ResourceMode mode() const { return mode_; }

  // The value (escaped for an attribute) to write for a resource at
  // resolvedUri: the fallback itself, or a marker settled once gathered.
  std::string reference(const std::string& resolvedUri, const std::string& fallback);

  // Markup for the book's head that brings in the stylesheet: a <link>, or
  // when embedding a marker that becomes a <style> holding it.
  std::string stylesheet(const std::string& resolvedUri, const std::string& fallback,
                         const std::string& media);

  // Fetches every resource once, in the order first referred to, with the
  // stylesheets' own references (several at a time where the fetcher can);
  // reports each source that cannot be had.
  void gather(PageFetcher& fetcher);

  // What the marker of the kind ('R' a reference, 'S' a stylesheet element)
  // and index becomes.
  std::string settled(char kind, std::size_t index) const;

  std::size_t count() const { return resources_.size(); }

 private:
  struct Resource {
    std::string uri;
    std::string fallback;  // escaped
    bool stylesheet = false;
    std::string media;
    std::string name;  // in the pictures directory
    bool fetched = false;
    std::string css;  // a stylesheet's text, its references as markers
  };

  std::size_t add(const std::string& uri, const std::string& fallback, bool stylesheet);
  std::string uniqueName(const std::string& uri);
  std::string filePath(const Resource& resource) const;
  // Writes a fetched resource where it belongs, or reports that it cannot be
  // had; a stylesheet's references are relative to its location.
  void keep(std::size_t index, FetchResult fetched, const std::string& location);
  void keepStylesheet(Resource& resource, std::string text, const std::string& base);
  std::string settledCss(std::size_t index, std::vector<bool>& inProgress) const;
  std::string dataUri(std::size_t index, std::vector<bool>& inProgress) const;
  std::string valueInside(std::size_t index, bool inCss, std::vector<bool>& inProgress) const;

  ResourceMode mode_;
  std::string picturesDir_;
  std::string tmpDir_;
  std::vector<Resource> resources_;
  std::unordered_map<std::string, std::size_t> byUri_;
  std::unordered_map<std::string, int> namesTaken_;
};

// A data: URI of the bytes, with a media type from the name's extension.
std::string dataUriOf(const std::string& name, std::string_view bytes);

}  // namespace pagequilt::book
