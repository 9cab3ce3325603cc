// Page retrieval: decides whether a page reference is local or remote, turns
// it into a readable local path (downloading remote pages into the temporary
// directory with wget), and reads the page whole. Where a reference leads is
// worked out by resolveReference alone, without touching disk or network, so
// that the same answer serves both the retrieval and pageIdentity.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/records.h"

namespace pagequilt {

// Where a reference leads, given the state left by the page before it.
struct ResolvedReference {
  bool remote = false;
  // The absolute URL to download; empty for a local page.
  std::string url;
  // The local path that is read: the page itself, or the download in the temporary directory.
  std::string pageRef;
  std::string baseLocation;
  std::string pageName;
};

// Whether the reference is fetched from the web: always once remoteMode is on,
// otherwise only when it begins with "http://" or "https://" (exact case).
bool isRemoteReference(const std::string& reference, bool remoteMode);

// Walks baseLocation up one "/" level per leading ".." of the reference and
// joins what is left with "/".
std::string resolveRelativeUrl(std::string reference, std::string baseLocation);

// Downloads url into the temporary directory with wget; returns wget's status.
// A URL holding a NUL byte cannot be handed over and gives a nonzero status.
int fetchRemotePage(const std::string& url, const std::string& wgetArguments);

// Applies the local rules to pageRef, baseLocation and pageName.
void resolveLocalPath(MergeState& state);

// The pure resolution: what resolvePage would download and open for the
// reference, and the baseLocation and pageName it would leave.
ResolvedReference resolveReference(const std::string& reference, const MergeState& state);

// Makes state.pageRef a readable local path, downloading a remote page, and
// echoes the path. Returns false after writing its message when the download fails.
bool resolvePage(MergeState& state, const RunSettings& settings);

// The whole text of the file, CR LF read as one line break. Returns nothing
// after writing its message when the path is not a readable regular file.
std::optional<std::string> readWholeFile(const std::string& path);

// Where the reference leads given the current state, without downloading
// anything: the canonical local path, or the absolute URL without fragment and
// with dot segments removed. Two references that reach one page give one identity.
std::string pageIdentity(const std::string& reference, const MergeState& state);

// The "." and ".." segments of a URL path resolved away (RFC 3986, 5.2.4).
std::string removeDotSegments(std::string_view path);

}  // namespace pagequilt
