#include "fetch/page_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/regex.hpp>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <utility>

#include "core/command.h"
#include "core/constants.h"

namespace pagequilt {
namespace {

bool isAbsoluteUrl(const std::string& reference) {
  return reference.starts_with("http://") || reference.starts_with("https://");
}

bool holdsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

std::string tempPath(const std::string& name) {
  return std::string(kTempDir) + kPathSeparator + name;
}

// Everything before the URL's last "/" and the non-empty rest after it; both
// empty when the URL ends with "/" (or holds no "/").
std::pair<std::string, std::string> splitFetchedUrl(const std::string& url) {
  static const boost::regex lastSlash("(.*)/([^/]+)$");
  boost::smatch parts;
  try {
    if (boost::regex_search(url, parts, lastSlash)) return {parts[1].str(), parts[2].str()};
  } catch (const std::runtime_error&) {
    // Boost gives up on input it finds too complex; that counts as no match.
  }
  return {};
}

ResolvedReference resolveRemote(const std::string& reference, const MergeState& state) {
  ResolvedReference target;
  target.remote = true;
  target.url = state.remoteMode && !isAbsoluteUrl(reference)
                   ? resolveRelativeUrl(reference, state.baseLocation)
                   : reference;
  auto [base, name] = splitFetchedUrl(target.url);
  target.baseLocation = std::move(base);
  target.pageName = std::move(name);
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
    target.pageRef = isRoot ? baseLocation + reference : baseLocation + kPathSeparator + reference;
    return target;
  }
  size_t separator = reference.rfind(kPathSeparator);
  if (separator != std::string::npos) {
    // A page directly in the root directory keeps the root as its base: an
    // empty base would send its links to the working directory instead.
    target.baseLocation =
        separator == 0 ? std::string(1, kPathSeparator) : reference.substr(0, separator);
    target.pageName = reference.substr(separator + 1);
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
  if (pageName.empty() || holdsNul(pageName)) return;
  unlink(tempPath(pageName).c_str());  // unlink never removes a directory
}

bool downloadPage(const ResolvedReference& target, MergeState& state, const RunSettings& settings) {
  state.pageRef = target.url;
  state.remoteMode = true;
  removeStaleDownload(target.pageName);
  if (fetchRemotePage(target.url, settings.wgetArguments) == 0) return true;
  std::cerr << "ERROR: wget was not found or wget encountered an internal error. Exit.\n";
  return false;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The file's bytes when the path names a readable regular file.
std::optional<std::string> readRegularFile(const std::string& path) {
  // A C string would silently name a shorter path.
  if (holdsNul(path)) return std::nullopt;
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it is
  // refused just below like every other file that is not a regular one.
  FileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat info;
  if (file.get() < 0 || fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  std::string bytes;
  bytes.reserve(static_cast<size_t>(info.st_size));
  char buffer[64 * 1024];
  while (true) {
    ssize_t got = read(file.get(), buffer, sizeof buffer);
    if (got == 0) return bytes;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    bytes.append(buffer, static_cast<size_t>(got));
  }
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

std::string canonicalLocalPath(const std::string& path) {
  if (path.empty() || holdsNul(path)) return path;
  try {
    // Made absolute first: of a path none of whose parts exists, weakly_canonical
    // would return a relative path that differs from the absolute spelling.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return path;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
    if (!error) return canonical.string();
  } catch (const std::exception&) {
  }
  return path;
}

// The URL without its fragment, with the dot segments of its path removed;
// scheme, host and query are kept as written.
std::string normalizedUrl(const std::string& url) {
  std::string withoutFragment = url.substr(0, url.find('#'));
  size_t schemeEnd = withoutFragment.find("://");
  size_t authorityStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
  size_t pathStart =
      std::min(withoutFragment.find_first_of("/?", authorityStart), withoutFragment.size());
  size_t pathEnd = std::min(withoutFragment.find('?', pathStart), withoutFragment.size());
  std::string_view text(withoutFragment);
  return std::string(text.substr(0, pathStart)) +
         removeDotSegments(text.substr(pathStart, pathEnd - pathStart)) +
         std::string(text.substr(pathEnd));
}

void dropLastSegment(std::string& output) {
  size_t slash = output.rfind('/');
  output.erase(slash == std::string::npos ? 0 : slash);
}

}  // namespace

bool isRemoteReference(const std::string& reference, bool remoteMode) {
  if (remoteMode) return true;
  if (reference.size() < 8) return false;
  return isAbsoluteUrl(reference);
}

std::string resolveRelativeUrl(std::string reference, std::string baseLocation) {
  // A view, so that each step is not a copy of the whole rest of the reference.
  std::string_view rest(reference);
  while (rest.starts_with("..")) {
    size_t slash = baseLocation.rfind('/');
    if (slash != std::string::npos) baseLocation.erase(slash);
    // The third character is taken to be the "/" after the dots; a bare ".." leaves nothing.
    rest.remove_prefix(std::min<size_t>(3, rest.size()));
  }
  return baseLocation + "/" + std::string(rest);
}

int fetchRemotePage(const std::string& url, const std::string& wgetArguments) {
  if (holdsNul(url)) return 1;
  return runCommand(std::string("wget -P") + kTempDir + " " + wgetArguments + " " +
                    shellQuote(url));
}

void resolveLocalPath(MergeState& state) {
  adopt(state, resolveLocal(state.pageRef, state.baseLocation));
}

ResolvedReference resolveReference(const std::string& reference, const MergeState& state) {
  if (isRemoteReference(reference, state.remoteMode)) return resolveRemote(reference, state);
  return resolveLocal(reference, state.baseLocation);
}

bool resolvePage(MergeState& state, const RunSettings& settings) {
  ResolvedReference target = resolveReference(state.pageRef, state);
  if (target.remote) {
    if (!downloadPage(target, state, settings)) return false;
    adopt(state, std::move(target));
  } else {
    resolveLocalPath(state);
  }
  std::cout << state.pageRef << std::endl;
  return true;
}

std::optional<std::string> readWholeFile(const std::string& path) {
  std::optional<std::string> text = readRegularFile(path);
  if (!text) {
    std::cerr << "ERROR: Could not open file \"" << path << "\". Exit.\n";
    return std::nullopt;
  }
  joinCrLfPairs(*text);
  return text;
}

std::string pageIdentity(const std::string& reference, const MergeState& state) {
  ResolvedReference target = resolveReference(reference, state);
  if (target.remote) return normalizedUrl(target.url);
  return canonicalLocalPath(target.pageRef);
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
      size_t segmentEnd = std::min(input.find('/', 1), input.size());
      output.append(input.substr(0, segmentEnd));
      input.remove_prefix(segmentEnd);
    }
  }
  return output;
}

}  // namespace pagequilt
