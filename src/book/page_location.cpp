/*
 * Translates between the references found in pages and the names a book uses for them: URIs to
 * fetch, identities to compare, anchors, and paths seen from the output directory. Each function
 * first asks whether a URI is local, because local pages are compared by canonical path and remote
 * ones by URL. Relative references are resolved against a base before that question is put.
 */
#include "book/page_location.h"

#include <filesystem>

#include "core/file_io.h"
#include "core/uri.h"
#include "core/url.h"

namespace pagequilt::book {
namespace {

// The path up to and with its last "/"; empty when it holds none.
std::string directoryOf(const std::string& path) {
  const std::optional<PathSplit> split = splitAtLast(path);
  return split ? std::string(split->head) + "/" : std::string();
}

// The page's path, and for remote pages its query, as a reader would name the page.
std::string locationPath(const std::string& uri) {
  if (isFileUri(uri)) return canonicalLocalPath(pathFromFileUri(uri));
  const UriParts parts = splitUri(uri);
  return percentDecode(parts.path) + (parts.query ? "?" + *parts.query : "");
}

}  // namespace

std::string startUri(const std::string& reference) {
  if (isHttpUri(reference)) return reference;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(reference, error);
  // Normalizing removes dot segments by text alone, without following symbolic links. When no
  // absolute path can be formed, the reference is used as given.
  return fileUriFromPath(error ? reference : absolute.lexically_normal().string());
}

std::string pageInDirectory(const std::string& uri) {
  if (!isFileUri(uri)) return uri;
  std::error_code error;
  // The error overload does not throw; a missing path counts as no directory, and the URI stays as
  // it is.
  if (!std::filesystem::is_directory(pathFromFileUri(uri), error)) return uri;
  UriParts parts = splitUri(uri);
  if (!parts.path.ends_with('/')) parts.path += '/';
  parts.path += "index.html";
  return joinUri(parts);
}

std::string pageAt(std::string_view reference, const std::string& base) {
  return pageInDirectory(withoutFragment(resolveUri(base, reference)));
}

std::string displayName(const std::string& uri) {
  return isFileUri(uri) ? pathFromFileUri(uri) : uri;
}

std::string sourceName(const std::string& uri) {
  if (isFileUri(uri)) return canonicalLocalPath(pathFromFileUri(pageInDirectory(uri)));
  return withoutFragment(uri);
}

std::string pageIdentity(const std::string& uri) {
  if (isFileUri(uri)) return "file:" + canonicalLocalPath(pathFromFileUri(uri));
  UriParts parts = splitUri(withoutFragment(uri));
  const std::string origin = uriOrigin(uri);
  // The origin already holds scheme and host, so both are cleared to keep them from appearing
  // twice in the identity.
  parts.scheme.reset();
  parts.authority.reset();
  return origin + joinUri(parts);
}

AnchorNamer::AnchorNamer(const std::string& startUri)
    : startDirectory_(directoryOf(locationPath(startUri))), startOrigin_(uriOrigin(startUri)) {}

std::string AnchorNamer::anchorFor(const std::string& uri) const {
  const std::string path = locationPath(uri);
  std::string anchor;
  if (uriOrigin(uri) == startOrigin_ && path.starts_with(startDirectory_)) {
    anchor = path.substr(startDirectory_.size());
  } else {
    anchor = std::filesystem::path(path).lexically_relative(startDirectory_).string();
  }
  // The anchor is empty when, for example, the page's path is the start directory itself.
  return anchor.empty() ? "index" : anchor;
}

std::string BookDirectory::pathTo(const std::string& fileUri) const {
  const std::filesystem::path target(pathFromFileUri(fileUri));
  const std::string relative = target.lexically_relative(path_).string();
  // An empty relative path means that none leads from one to the other, as between two Windows
  // drives; the full path is used then. The fragment is added after encoding so that its # remains
  // a delimiter.
  std::string path = percentEncodedPath(relative.empty() ? target.string() : relative);
  const UriParts parts = splitUri(fileUri);
  return parts.fragment ? path + "#" + *parts.fragment : path;
}

std::optional<std::string> BookDirectory::resourceLocation(std::string_view reference,
                                                           const std::string& base) const {
  const std::string resolved = resolveUri(base, reference);
  if (isFileUri(resolved)) return pathTo(resolved);
  if (isHttpUri(resolved)) return resolved;
  // No value tells the caller that there is no location to put in place of the reference.
  return std::nullopt;
}

}  // namespace pagequilt::book
