// Page retrieval: decides whether a page reference is local or remote, turns
// it into a readable local path (downloading remote pages into the temporary
// directory with wget), and reads the page whole.
#pragma once

#include <optional>
#include <string>

#include "core/records.h"

namespace pagequilt {

// Whether the reference is fetched from the web: always once remoteMode is on,
// otherwise only when it begins with "http://" or "https://" (exact case).
bool isRemoteReference(const std::string& reference, bool remoteMode);

// Walks baseLocation up one "/" level per leading ".." of the reference and
// joins what is left with "/".
std::string resolveRelativeUrl(std::string reference, std::string baseLocation);

// Downloads url into the temporary directory with wget; returns wget's status.
int fetchRemotePage(const std::string& url, const std::string& wgetArguments);

// Applies the local rules to pageRef, baseLocation and pageName.
void resolveLocalPath(MergeState& state);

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

}  // namespace pagequilt
