/*
 * Brings URIs and paths into forms that can be compared, shown and linked. The PageAddress
 * constructor does the parsing once: a file: URI gets a decoded path and a canonical identity, any
 * other URI an identity made of its lower-case origin and the rest without fragment. References
 * are resolved and local directories turned into their index.html before an address is built from
 * them. Anchors and book paths are then worked out relative to a directory, by text alone.
 */
#include "book/page_location.h"

#include <filesystem>

#include "core/file_io.h"
#include "core/text.h"
#include "core/uri.h"
#include "core/url.h"

namespace pagequilt::book {
namespace {

// The path up to and with its last "/"; empty when it holds none.
std::string directoryOf(const std::string& path) {
  const std::optional<PathSplit> split = splitAtLast(path);
  return split ? std::string(split->head) + "/" : std::string();
}

// The local page a directory stands for: its index.html.
std::string indexPageOf(const std::string& localPath) {
  std::error_code error;
  // The overload with an error code does not throw, so a path that is missing or cannot be
  // examined counts as no directory and stays as it is.
  if (!std::filesystem::is_directory(localPath, error)) return localPath;
  return localPath + (localPath.ends_with('/') ? "" : "/") + "index.html";
}

}  // namespace

std::string pageInDirectory(const std::string& uri) {
  if (!isFileUri(uri)) return uri;
  std::error_code error;
  if (!std::filesystem::is_directory(pathFromFileUri(uri), error)) return uri;
  // Working on the parts puts index.html at the end of the path, not behind a query or fragment.
  UriParts parts = splitUri(uri);
  if (!parts.path.ends_with('/')) parts.path += '/';
  parts.path += "index.html";
  return joinUri(parts);
}

std::string pageAt(std::string_view reference, const std::string& base) {
  return pageInDirectory(withoutFragment(resolveUri(base, reference)));
}

PageAddress::PageAddress(std::string uri) : uri_(std::move(uri)) {
  UriParts parts = splitUri(uri_);
  scheme_ = parts.scheme;
  origin_ = scheme_.value_or("") + ":";
  if (parts.authority) origin_ += "//" + lowerCopy(*parts.authority);
  path_ = parts.path;
  query_ = parts.query;
  fragment_ = parts.fragment;
  if (scheme_ == "file") {
    // Decoded exactly once: "%2567uide" becomes "%67uide", a name that really holds a percent
    // sign. The path keeps naming a directory if the URI did; only the identity goes on to its
    // index.html.
    localPath_ = percentDecode(path_);
    identity_ = "file:" + canonicalLocalPath(indexPageOf(*localPath_));
    return;
  }
  parts.scheme.reset();
  parts.authority.reset();
  parts.fragment.reset();
  identity_ = origin_ + joinUri(parts);
}

PageAddress PageAddress::ofStart(const std::string& reference) {
  if (isHttpUri(reference)) return PageAddress(reference);
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(reference, error);
  return PageAddress(
      pageInDirectory(fileUriFromPath(error ? reference : absolute.lexically_normal().string())));
}

PageAddress PageAddress::reachedBy(std::string_view reference, const std::string& base) {
  return PageAddress(pageAt(reference, base));
}

std::string PageAddress::sourceName() const {
  if (localPath_) return identity_.substr(std::string_view("file:").size());
  return withoutFragment(uri_);
}

std::string PageAddress::readerPath() const {
  if (localPath_) return canonicalLocalPath(*localPath_);
  return percentDecode(path_) + (query_ ? "?" + *query_ : "");
}

AnchorNamer::AnchorNamer(const PageAddress& start)
    : startDirectory_(directoryOf(start.readerPath())), startOrigin_(start.origin()) {}

std::string AnchorNamer::anchorFor(const PageAddress& page) const {
  const std::string path = page.readerPath();
  std::string anchor;
  // startDirectory_ ends in "/", so "/doc/" does not match "/docs/a.html". Pages elsewhere, on
  // another host too, get a path with "..": "/other.html" seen from "/doc/" is "../other.html".
  if (page.origin() == startOrigin_ && path.starts_with(startDirectory_)) {
    anchor = path.substr(startDirectory_.size());
  } else {
    anchor = std::filesystem::path(path).lexically_relative(startDirectory_).string();
  }
  return anchor.empty() ? "index" : anchor;
}

std::string BookDirectory::pathTo(const std::string& fileUri) const {
  const std::filesystem::path target(pathFromFileUri(fileUri));
  const std::string relative = target.lexically_relative(path_).string();
  // lexically_relative gives an empty path when none can be formed, and the absolute one is used
  // instead. The fragment is added after the encoding so that its "#" stays a separator.
  std::string path = percentEncodedPath(relative.empty() ? target.string() : relative);
  const UriParts parts = splitUri(fileUri);
  return parts.fragment ? path + "#" + *parts.fragment : path;
}

std::optional<std::string> BookDirectory::resourceLocation(std::string_view reference,
                                                           const std::string& base) const {
  const std::string resolved = resolveUri(base, reference);
  if (isFileUri(resolved)) return pathTo(resolved);
  if (isHttpUri(resolved)) return resolved;
  return std::nullopt;
}

}  // namespace pagequilt::book
