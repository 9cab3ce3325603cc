// URI references as browsers read them: split into their five parts and
// resolved against a base (RFC 3986, section 5), and local paths written as
// file: URLs and back, so that local and remote pages resolve their links by
// one rule.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pagequilt {

struct UriParts {
  std::optional<std::string> scheme;  // lower case
  std::optional<std::string> authority;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

// Splits a reference into its parts. A reference whose text before the first
// ":" is not a valid scheme name is relative ("a b:c", "1x:y").
UriParts splitUri(std::string_view reference);
std::string joinUri(const UriParts& parts);

// The reference resolved against an absolute base URI. Blanks around the
// reference and tabs and line breaks inside it are dropped, and for http,
// https and file URLs a "\" counts as "/", as browsers do.
std::string resolveUri(std::string_view base, std::string_view reference);

// The URI without its fragment.
std::string withoutFragment(std::string_view uri);

// Scheme and authority in lower case ("http://example.org"), to tell hosts apart.
std::string uriOrigin(std::string_view uri);

// "file://" + the absolute path, percent-encoded where a URI needs it.
std::string fileUriFromPath(std::string_view absolutePath);
// The path percent-encoded where a URI needs it, as fileUriFromPath writes it.
std::string percentEncodedPath(std::string_view path);
// The URI with each byte no URI may hold as written (controls, space, quotes,
// angle brackets, "\\^`{|}", a "%" that begins no escape) written as %XX, so
// that a strict reader takes it; it leads where it led. Bytes beyond ASCII
// stay, as an IRI's.
std::string withInvalidBytesEscaped(std::string_view uri);
// The local path of a file: URI, percent-escapes decoded; query and fragment dropped.
std::string pathFromFileUri(std::string_view uri);

bool isFileUri(std::string_view uri);
bool isHttpUri(std::string_view uri);
// A URI a book's page can live at: http, https or file.
bool isPageUri(std::string_view uri);

std::string percentDecode(std::string_view text);

}  // namespace pagequilt
