#include "fetch/page_source.h"

#include <iostream>
#include <utility>

#include "core/constants.h"
#include "core/file_io.h"
#include "core/url.h"

namespace pagequilt {
namespace {

std::string tempPath(std::string_view name) { return joinPath(kTempDir, name, kPathSeparator); }

ResolvedReference resolveRemote(const std::string& reference, const MergeState& state) {
  ResolvedReference target;
  target.remote = true;
  target.url = state.remoteMode && !isAbsoluteUrl(reference)
                   ? resolveRelativeUrl(reference, state.baseLocation)
                   : reference;
  const PathSplit split = splitPageUrl(target.url);
  target.baseLocation = split.head;
  target.pageName = split.tail;
  target.pageRef = tempPath(target.pageName);
  return target;
}

ResolvedReference resolveLocal(const std::string& reference, const std::string& baseLocation) {
  ResolvedReference target;
  target.pageRef = reference;
  target.baseLocation = baseLocation;
  target.pageName = reference;
  if (!baseLocation.empty()) {
    const bool isRoot = baseLocation.size() == 1 && baseLocation[0] == kPathSeparator;
    target.pageRef =
        isRoot ? baseLocation + reference : joinPath(baseLocation, reference, kPathSeparator);
    return target;
  }
  if (std::optional<PathSplit> split = splitAtLast(reference, kPathSeparator)) {
    // A page directly in the root directory keeps the root as its base: an
    // empty base would send its links to the working directory instead.
    target.baseLocation =
        split->head.empty() ? std::string(1, kPathSeparator) : std::string(split->head);
    target.pageName = split->tail;
  }
  return target;
}

void adopt(MergeState& state, ResolvedReference target) {
  state.pageRef = std::move(target.pageRef);
  state.baseLocation = std::move(target.baseLocation);
  state.pageName = std::move(target.pageName);
}

// Without this wget would keep an earlier page of the same name and save the
// new one as name.1, and the old page would be read again.
void removeStaleDownload(const std::string& pageName) {
  if (!pageName.empty()) removeFile(tempPath(pageName));
}

bool downloadPage(const ResolvedReference& target, MergeState& state, const Wget& wget) {
  state.remoteMode = true;
  removeStaleDownload(target.pageName);
  if (wget.downloadInto(kTempDir, target.url) == 0) return true;
  std::cerr << "ERROR: wget was not found or wget encountered an internal error. Exit.\n";
  return false;
}

// Each CR LF pair becomes one "\n"; a CR on its own stays.
void joinCrLfPairs(std::string& text) {
  // Most pages hold no CR at all; they are left untouched.
  size_t kept = text.find('\r');
  if (kept == std::string::npos) return;
  for (size_t i = kept; i < text.size(); ++i) {
    bool crBeforeLf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    if (!crBeforeLf) text[kept++] = text[i];
  }
  text.resize(kept);
}

}  // namespace

ResolvedReference resolveReference(const std::string& reference, const MergeState& state) {
  if (isRemoteReference(reference, state.remoteMode)) return resolveRemote(reference, state);
  return resolveLocal(reference, state.baseLocation);
}

bool resolvePage(MergeState& state, const Wget& wget) {
  ResolvedReference target = resolveReference(state.pageRef, state);
  if (target.remote && !downloadPage(target, state, wget)) return false;
  adopt(state, std::move(target));
  std::cout << state.pageRef << std::endl;
  return true;
}

std::optional<std::string> readWholeFile(const std::string& path) {
  FileBytes file = readRegularFile(path);
  if (!file.bytes) {
    std::cerr << "ERROR: Could not open file \"" << path << "\". Exit.\n";
    return std::nullopt;
  }
  joinCrLfPairs(*file.bytes);
  return std::move(file.bytes);
}

std::string pageIdentity(const std::string& reference, const MergeState& state) {
  ResolvedReference target = resolveReference(reference, state);
  if (target.remote) return normalizedUrl(target.url);
  return canonicalLocalPath(target.pageRef);
}

}  // namespace pagequilt
