/*
 * Turns a file's name and media type into a name for the container: it replaces unsafe bytes,
 * settles the extension, then numbers the stem until the result is new. The names given so far are
 * kept in lower case for that comparison, while the returned stem keeps its case, so the order of
 * calls decides who gets a number.
 */
#include "book/resources/resource_names.h"

#include <array>
#include <utility>

#include "core/text.h"

namespace pagequilt::book {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kExtensionOfType = {{
    {"image/png", "png"},
    {"image/jpeg", "jpg"},
    {"image/gif", "gif"},
    {"image/svg+xml", "svg"},
    {"text/css", "css"},
    {"font/woff", "woff"},
    {"font/woff2", "woff2"},
    {"font/ttf", "ttf"},
    {"font/otf", "otf"},
}};

bool isSafe(char c) {
  return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
}

bool extensionFits(std::string_view extension, std::string_view wanted) {
  return extension == wanted || (wanted == "jpg" && extension == "jpeg");
}

}  // namespace

std::string ResourceNames::nameFor(std::string_view name, std::string_view mediaType) {
  std::string safe;
  for (char c : name) safe += isSafe(c) ? c : '_';
  while (!safe.empty() && safe.front() == '.') safe.erase(0, 1);
  std::string_view wanted;
  for (const auto& [type, extension] : kExtensionOfType) {
    if (type == mediaType) wanted = extension;
  }
  const std::size_t dot = safe.rfind('.');
  std::string stem = dot == std::string::npos ? safe : safe.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : lowerCopy(safe.substr(dot + 1));
  if (!wanted.empty() && !extensionFits(extension, wanted)) {
    // The whole name becomes the stem, so "get.php" as image/png gives "get.php.png". A type
    // missing from the table leaves wanted empty and the extension as it was.
    stem = safe;
    extension = std::string(wanted);
  }
  if (stem.empty()) stem = "file";
  const std::string suffix = extension.empty() ? "" : "." + extension;
  std::string unique = stem + suffix;
  // The insertion is both test and reservation, so numbered names are taken too.
  for (int n = 2; !taken_.insert(lowerCopy(unique)).second; ++n) {
    unique = stem + "-" + std::to_string(n) + suffix;
  }
  return unique;
}

}  // namespace pagequilt::book
