#include "core/url.h"

#include <algorithm>

namespace pagequilt {
namespace {

// Whether a name may end before this position of its segment (position > 0):
// Boost's "$" matches before "\r", "\f", and "\n" when no "\r" precedes it.
bool breaksLineAt(std::string_view segment, std::size_t position) {
  const char c = segment[position];
  if (c == '\n') return segment[position - 1] != '\r';
  return c == '\r' || c == '\f';
}

// The length of the longest non-empty start of the segment that a name may
// end with; 0 when there is none.
std::size_t nameLength(std::string_view segment, bool endsTheUrl) {
  if (endsTheUrl && !segment.empty()) return segment.size();
  for (std::size_t length = segment.size(); length > 1;) {
    --length;
    if (breaksLineAt(segment, length)) return length;
  }
  return 0;
}

void dropLastSegment(std::string& output) {
  std::optional<PathSplit> split = splitAtLast(output);
  output.resize(split ? split->head.size() : 0);
}

}  // namespace

bool isAbsoluteUrl(std::string_view text) {
  return text.starts_with("http://") || text.starts_with("https://");
}

bool isRemoteReference(std::string_view reference, bool remoteMode) {
  if (remoteMode) return true;
  return reference.size() >= kShortestRemoteReference && isAbsoluteUrl(reference);
}

bool startsWithHttp(std::string_view text) { return text.starts_with("http"); }

std::optional<PathSplit> splitAtLast(std::string_view text, char separator) {
  const std::size_t position = text.rfind(separator);
  if (position == std::string_view::npos) return std::nullopt;
  return PathSplit{text.substr(0, position), text.substr(position + 1)};
}

std::string_view lastSegment(std::string_view text, char separator) {
  std::optional<PathSplit> split = splitAtLast(text, separator);
  return split ? split->tail : text;
}

std::string joinPath(std::string_view base, std::string_view name, char separator) {
  std::string joined;
  joined.reserve(base.size() + 1 + name.size());
  joined.append(base);
  joined += separator;
  joined.append(name);
  return joined;
}

std::string resolveRelativeUrl(std::string_view reference, std::string_view base) {
  // Views, so that each step is not a copy of the whole rest of the reference.
  std::string_view rest = reference;
  while (rest.starts_with("..")) {
    if (std::optional<PathSplit> split = splitAtLast(base)) base = split->head;
    // The third character is taken to be the "/" after the dots; a bare ".." leaves nothing.
    rest.remove_prefix(std::min<std::size_t>(3, rest.size()));
  }
  return joinPath(base, rest);
}

// Equivalent to regex_search of "(.*)/([^/]+)$" in Boost.Regex's Perl syntax,
// groups 1 and 2. There "." matches every byte, so a match starts at 0 and the
// greedy group 1 ends at the last "/" after which group 2 can end where "$"
// matches: at the end of the URL or before a line break. In a URL that holds
// line breaks the name may thus stop short of the next "/".
// UrlTest.SplitPageUrlAgreesWithTheBoostPattern checks it against Boost.
PathSplit splitPageUrl(std::string_view url) {
  std::string_view before = url;
  bool endsTheUrl = true;
  while (std::optional<PathSplit> split = splitAtLast(before)) {
    if (std::size_t length = nameLength(split->tail, endsTheUrl)) {
      return {split->head, split->tail.substr(0, length)};
    }
    before = split->head;
    endsTheUrl = false;
  }
  return {};
}

std::string normalizedUrl(std::string_view url) {
  const std::string_view withoutFragment = url.substr(0, url.find('#'));
  const std::size_t schemeEnd = withoutFragment.find("://");
  const std::size_t authorityStart = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
  const std::size_t pathStart =
      std::min(withoutFragment.find_first_of("/?", authorityStart), withoutFragment.size());
  const std::size_t pathEnd =
      std::min(withoutFragment.find('?', pathStart), withoutFragment.size());
  return std::string(withoutFragment.substr(0, pathStart)) +
         removeDotSegments(withoutFragment.substr(pathStart, pathEnd - pathStart)) +
         std::string(withoutFragment.substr(pathEnd));
}

std::string removeDotSegments(std::string_view input) {
  std::string output;
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./") || input.starts_with("/./")) {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../")) {
      input.remove_prefix(3);
      dropLastSegment(output);
    } else if (input == "/..") {
      input = "/";
      dropLastSegment(output);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      const std::size_t segmentEnd = std::min(input.find('/', 1), input.size());
      output.append(input.substr(0, segmentEnd));
      input.remove_prefix(segmentEnd);
    }
  }
  return output;
}

}  // namespace pagequilt
