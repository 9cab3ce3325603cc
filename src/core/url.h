// URLs and local paths as text: what counts as an absolute URL and as a
// remote reference, the one split at the last separator and the one join that
// every module uses, the walk of a relative reference up its base URL, and
// the form in which two spellings of one URL compare equal. Nothing here
// touches the disk or the network.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pagequilt {

// Whether the text begins with "http://" or "https://", in exactly that case.
bool isAbsoluteUrl(std::string_view text);

// "http://" alone is too short to name a page; it is taken for a local name.
inline constexpr std::size_t kShortestRemoteReference = 8;

// Whether the reference is fetched from the web: always once the run is in
// remote mode, otherwise when it is an absolute URL at least
// kShortestRemoteReference characters long.
bool isRemoteReference(std::string_view reference, bool remoteMode);

// Whether the text begins with "http", in that case (a picture source kept as
// it stands in remote mode, whatever follows).
bool startsWithHttp(std::string_view text);

struct PathSplit {
  std::string_view head;  // before the separator
  std::string_view tail;  // after it
};

// The text around its last separator; nothing when it holds none.
std::optional<PathSplit> splitAtLast(std::string_view text, char separator = '/');

// The text after its last separator, or all of it when it holds none.
std::string_view lastSegment(std::string_view text, char separator = '/');

// base, the separator, then name: nothing is dropped or doubled, so an empty
// base gives a leading separator and "http:/" joined with "x" gives "http://x".
std::string joinPath(std::string_view base, std::string_view name, char separator = '/');

// Walks the base up one "/" level per leading ".." of the reference (while
// the base holds a "/") and joins what is left of both with "/".
std::string resolveRelativeUrl(std::string_view reference, std::string_view base);

// A downloaded URL as the base of the pages it links to and the name of the
// file wget saves: split at the last "/" that a non-empty name follows. Both
// are empty when the URL ends with "/" or holds none.
PathSplit splitPageUrl(std::string_view url);

// The URL without its fragment and with the dot segments of its path removed;
// scheme, host and query are kept as written.
std::string normalizedUrl(std::string_view url);

// The "." and ".." segments of a URL path resolved away (RFC 3986, 5.2.4).
std::string removeDotSegments(std::string_view path);

}  // namespace pagequilt
