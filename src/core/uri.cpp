/*
 * Splits URIs into their parts, resolves references against a base as browsers do, and converts
 * between file paths and file URIs. Resolution cleans the reference, splits both sides, picks each
 * part from one or the other and joins the result again. An absent part differs from an empty one
 * throughout, so a bare "?" or an empty authority survives splitting and joining. Schemes are
 * lowered when split, which lets the scheme tests compare with plain lower-case names.
 */
#include "core/uri.h"

#include <algorithm>
#include <cctype>

#include "core/text.h"
#include "core/url.h"

namespace pagequilt {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSchemeName(std::string_view text) {
  if (text.empty() || !isAlpha(text.front())) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
  });
}

bool isSpecialScheme(const std::optional<std::string>& scheme) {
  return scheme && (*scheme == "http" || *scheme == "https" || *scheme == "file");
}

// What browsers do to an href before reading it.
std::string cleanedReference(std::string_view reference) {
  // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
  // blank.
  auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!reference.empty() && isBlank(reference.front())) reference.remove_prefix(1);
  while (!reference.empty() && isBlank(reference.back())) reference.remove_suffix(1);
  std::string cleaned;
  cleaned.reserve(reference.size());
  for (char c : reference) {
    // Tabs and line breaks go even from the middle, so a reference wrapped over two lines still
    // reads as one.
    if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
  }
  return cleaned;
}

// RFC 3986, 5.2.3: the reference's path appended to the base path's directory.
std::string mergePaths(const UriParts& base, const std::string& path) {
  if (base.authority && base.path.empty()) return "/" + path;
  const std::optional<PathSplit> split = splitAtLast(base.path);
  return split ? joinPath(split->head, path) : path;
}

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  c = lowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool isUnreservedInPath(unsigned char c) {
  // '%', '?' and '#' are not in the set, so in a file name they get escaped and cannot be read as
  // URI syntax; '/' stays to separate directories.
  return isAlpha(static_cast<char>(c)) || isDigit(static_cast<char>(c)) ||
         std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) !=
             std::string_view::npos;
}

void appendPercentEscaped(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  // The high four bits come first: byte 0xE9 gives "%E9".
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

}  // namespace

UriParts splitUri(std::string_view reference) {
  UriParts parts;
  const std::size_t colon = reference.find(':');
  const std::size_t firstDelimiter = reference.find_first_of("/?#");
  // A colon after a delimiter belongs to the path or what follows, as in "a/b:c". With no
  // delimiter, firstDelimiter is npos, the largest value, and the comparison still holds.
  if (colon != std::string_view::npos && colon < firstDelimiter &&
      isSchemeName(reference.substr(0, colon))) {
    parts.scheme = lowerCopy(reference.substr(0, colon));
    reference.remove_prefix(colon + 1);
  }
  if (reference.starts_with("//")) {
    // The search starts after the two slashes: "///x" gives an empty authority and the path "/x",
    // while "//h" runs to the end.
    const std::size_t end = std::min(reference.find_first_of("/?#", 2), reference.size());
    parts.authority = std::string(reference.substr(2, end - 2));
    reference.remove_prefix(end);
  }
  // The fragment is cut off before the query is sought, because it may hold a '?' itself: "a#b?c"
  // has the fragment "b?c" and no query.
  const std::size_t hash = reference.find('#');
  if (hash != std::string_view::npos) {
    parts.fragment = std::string(reference.substr(hash + 1));
    reference = reference.substr(0, hash);
  }
  const std::size_t question = reference.find('?');
  if (question != std::string_view::npos) {
    parts.query = std::string(reference.substr(question + 1));
    reference = reference.substr(0, question);
  }
  parts.path = std::string(reference);
  return parts;
}

std::string joinUri(const UriParts& parts) {
  std::string uri;
  if (parts.scheme) uri += *parts.scheme + ":";
  if (parts.authority) uri += "//" + *parts.authority;
  uri += parts.path;
  if (parts.query) uri += "?" + *parts.query;
  if (parts.fragment) uri += "#" + *parts.fragment;
  return uri;
}

std::string resolveUri(std::string_view base, std::string_view reference) {
  const UriParts baseParts = splitUri(base);
  std::string cleaned = cleanedReference(reference);
  if (isSpecialScheme(baseParts.scheme)) {
    // Backslashes turn into slashes only ahead of the query and fragment, whose bytes stay as
    // given. This comes before the split, so that "\\h\x" is read as an authority and a path.
    const std::size_t end = std::min(cleaned.find_first_of("?#"), cleaned.size());
    std::replace(cleaned.begin(), cleaned.begin() + static_cast<std::ptrdiff_t>(end), '\\', '/');
  }
  UriParts ref = splitUri(cleaned);
  // A reference that names the base's own special scheme without "//" is relative ("http:x.html").
  if (ref.scheme && isSpecialScheme(ref.scheme) && ref.scheme == baseParts.scheme &&
      !ref.authority) {
    ref.scheme.reset();
  }
  UriParts target;
  // A reference with a scheme of its own takes nothing from the base.
  if (ref.scheme) {
    target = ref;
    target.path = removeDotSegments(ref.path);
  } else {
    target.scheme = baseParts.scheme;
    if (ref.authority) {
      target.authority = ref.authority;
      target.path = removeDotSegments(ref.path);
      target.query = ref.query;
    } else {
      target.authority = baseParts.authority;
      if (ref.path.empty()) {
        target.path = baseParts.path;
        target.query = ref.query ? ref.query : baseParts.query;
      } else {
        target.path = removeDotSegments(
            ref.path.starts_with("/") ? ref.path : mergePaths(baseParts, ref.path));
        target.query = ref.query;
      }
    }
    // The base's fragment is not inherited, even by an empty reference.
    target.fragment = ref.fragment;
  }
  if (target.authority && target.path.empty() && isSpecialScheme(target.scheme)) {
    target.path = "/";
  }
  return joinUri(target);
}

std::string withoutFragment(std::string_view uri) {
  return std::string(uri.substr(0, std::min(uri.find('#'), uri.size())));
}

std::string uriOrigin(std::string_view uri) {
  const UriParts parts = splitUri(uri);
  std::string origin = parts.scheme.value_or("") + ":";
  if (parts.authority) origin += "//" + lowerCopy(*parts.authority);
  return origin;
}

std::string fileUriFromPath(std::string_view absolutePath) {
  return "file://" + percentEncodedPath(absolutePath);
}

// Takes a plain path, not an encoded one: '%' is escaped too, so "a%20" would become "a%2520".
std::string percentEncodedPath(std::string_view path) {
  std::string uri;
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (isUnreservedInPath(byte)) {
      uri += c;
    } else {
      appendPercentEscaped(uri, byte);
    }
  }
  return uri;
}

std::string withInvalidBytesEscaped(std::string_view uri) {
  static constexpr std::string_view kNeverInUri = "\"<>\\^`{|}";
  const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  std::string out;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    const auto byte = static_cast<unsigned char>(uri[i]);
    // An escape already in place is kept, while a stray '%' is escaped itself: "a%20b c%zz"
    // becomes "a%20b%20c%25zz". Bytes from 0x80 up pass unchanged.
    const bool beginsEscape = i + 2 < uri.size() && isHex(uri[i + 1]) && isHex(uri[i + 2]);
    if (byte <= 0x20 || byte == 0x7F || kNeverInUri.find(uri[i]) != std::string_view::npos ||
        (uri[i] == '%' && !beginsEscape)) {
      appendPercentEscaped(out, byte);
    } else {
      out += uri[i];
    }
  }
  return out;
}

std::string pathFromFileUri(std::string_view uri) { return percentDecode(splitUri(uri).path); }

bool isFileUri(std::string_view uri) { return splitUri(uri).scheme == "file"; }

bool isHttpUri(std::string_view uri) {
  const std::optional<std::string> scheme = splitUri(uri).scheme;
  return scheme == "http" || scheme == "https";
}

bool isPageUri(std::string_view uri) { return isHttpUri(uri) || isFileUri(uri); }

std::string percentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' without two hex digits after it is copied as it is, so malformed input does not fail.
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
        hexValue(text[i + 2]) >= 0) {
      decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      // Steps past the digits, so decoded output is not decoded again: "%2541" gives "%41", not
      // "A".
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

}  // namespace pagequilt
