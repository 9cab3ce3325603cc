// Page retrieval: decides whether a page reference is local or remote, turns
// it into a readable local path (downloading remote pages into the temporary
// directory with wget), and reads the page whole. Where a reference leads is
// worked out by resolveReference alone, without touching disk or network, so
// that the same answer serves both the retrieval and pageIdentity.
#pragma once

#include <optional>
#include <string>

#include "core/records.h"
#include "fetch/wget.h"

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

// The pure resolution: what resolvePage would download and open for the
// reference, and the baseLocation and pageName it would leave.
ResolvedReference resolveReference(const std::string& reference, const MergeState& state);

// Makes state.pageRef a readable local path, downloading a remote page into
// the temporary directory, and echoes the path. Returns false after writing
// its message when the download fails.
bool resolvePage(MergeState& state, const Wget& wget);

// The whole text of the file, CR LF read as one line break. Returns nothing
// after writing its message when the path is not a readable regular file.
std::optional<std::string> readWholeFile(const std::string& path);

// Where the reference leads given the current state, without downloading
// anything: the canonical local path, or the absolute URL without fragment and
// with dot segments removed. Two references that reach one page give one identity.
std::string pageIdentity(const std::string& reference, const MergeState& state);

}  // namespace pagequilt
