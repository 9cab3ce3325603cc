#include "pictures/download_names.h"

#include <algorithm>

#include "core/uri.h"
#include "core/url.h"

namespace pagequilt {
namespace {

constexpr char kDirectoryName[] = "index.html";
// Cannot be a decoded segment: those with a control byte get this key too.
constexpr char kUnusualName[] = "\x01";

// The URL's path ("http://h/a/b.png" -> "/a/b.png"); empty when no path
// follows the host. wget reads a URL without a scheme as "http://" + it, so
// there the host ends at the first "/".
std::string_view pathOf(std::string_view url) {
  const size_t scheme = url.find("://");
  const size_t host = scheme == std::string_view::npos ? 0 : scheme + 3;
  const size_t path = url.find('/', host);
  return path == std::string_view::npos ? std::string_view() : url.substr(path);
}

bool isUnusual(unsigned char c) { return c < 0x20 || c >= 0x7f || c == '%' || c == '/'; }

}  // namespace

std::string downloadNameKey(std::string_view url) {
  std::string_view path = pathOf(url.substr(0, url.find_first_of("?#")));
  const std::string name = percentDecode(lastSegment(path));
  if (name.empty() || name == "." || name == "..") return kDirectoryName;
  if (std::any_of(name.begin(), name.end(), [](char c) { return isUnusual(c); })) {
    return kUnusualName;
  }
  return name;
}

}  // namespace pagequilt
