#include "core/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pagequilt {
namespace {

bool holdsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// The reason a file of this type is not read: a directory, or anything else
// that is not a regular file.
int refusalOf(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return 0;
  return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
}

// The canonical path of an existing file that is no symbolic link, from its
// directory's canonical path, which is kept: a book asks for thousands of
// files in a few directories, and resolving each path anew reads every
// directory above it again (a dozen system calls a file).
std::optional<std::string> canonicalInKnownDirectory(const std::filesystem::path& absolute) {
  const std::string name = absolute.filename().string();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  struct stat info {};
  if (::lstat(absolute.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return std::nullopt;
  constexpr std::size_t kKnownDirectories = 256;
  thread_local std::unordered_map<std::string, std::string> known;
  const std::string directory = absolute.parent_path().string();
  auto found = known.find(directory);
  if (found == known.end()) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(directory, error);
    if (error) return std::nullopt;
    if (known.size() >= kKnownDirectories) known.clear();
    found = known.emplace(directory, canonical.string()).first;
  }
  return (std::filesystem::path(found->second) / name).string();
}

}  // namespace

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int FileDescriptor::close() {
  if (fd_ < 0) return 0;
  const int result = ::close(std::exchange(fd_, -1));
  return result == 0 ? 0 : errno;
}

OpenedFile openRegularFile(const std::string& path) {
  OpenedFile opened;
  if (holdsNul(path)) {
    opened.error = EINVAL;
  } else if (::stat(path.c_str(), &opened.info) != 0) {
    opened.error = errno;
  } else {
    opened.error = refusalOf(opened.info);
  }
  if (opened.error != 0) return opened;
  // Non-blocking, in case the name was replaced by a FIFO since the stat; the
  // fstat then refuses it like any other file that is not a regular one.
  opened.file = FileDescriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!opened.file.isOpen()) {
    opened.error = errno;
  } else if (::fstat(opened.file.get(), &opened.info) != 0) {
    opened.error = errno;
  } else {
    opened.error = refusalOf(opened.info);
  }
  if (opened.error != 0) opened.file.close();
  return opened;
}

FileBytes readRegularFile(const std::string& path) {
  OpenedFile opened = openRegularFile(path);
  if (opened.error != 0) return {std::nullopt, opened.error};
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(opened.info.st_size));
  const int error = readChunks(opened.file.get(), [&](std::string_view chunk) {
    bytes.append(chunk);
    return 0;
  });
  if (error != 0) return {std::nullopt, error};
  return {std::move(bytes), 0};
}

int readChunks(int fd, const std::function<int(std::string_view chunk)>& consume) {
  char buffer[64 * 1024];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (const int stop = consume(std::string_view(buffer, static_cast<std::size_t>(got)))) {
      return stop;
    }
  }
}

int writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int readAt(int fd, std::uint64_t offset, std::size_t size, std::string& into) {
  const std::size_t start = into.size();
  into.resize(start + size);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t read =
        ::pread(fd, into.data() + start + got, size - got, static_cast<off_t>(offset + got));
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) {
      into.resize(start + got);
      return read < 0 ? errno : 0;
    }
    got += static_cast<std::size_t>(read);
  }
  return 0;
}

int appendToFile(const std::string& path, std::string_view bytes) {
  if (holdsNul(path)) return EINVAL;
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC));
  if (!file.isOpen()) return errno;
  if (const int error = writeAll(file.get(), bytes)) return error;
  return file.close();
}

namespace {

// Creates or truncates the destination and fills it by `write`; a file that
// fails after the open is removed.
int fillFile(const std::string& destination, const std::function<int(int fd)>& write) {
  if (holdsNul(destination)) return EINVAL;
  FileDescriptor target(
      ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!target.isOpen()) return errno;
  int error = write(target.get());
  const int closeError = target.close();
  if (error == 0) error = closeError;
  if (error != 0) ::unlink(destination.c_str());
  return error;
}

}  // namespace

int copyIntoFile(int source, const std::string& destination) {
  return fillFile(destination, [&](int target) {
    return readChunks(source, [&](std::string_view chunk) { return writeAll(target, chunk); });
  });
}

int writeFile(const std::string& destination, std::string_view bytes) {
  return fillFile(destination, [&](int target) { return writeAll(target, bytes); });
}

bool isSameFile(const std::string& path, const struct stat& info) {
  struct stat other;
  return !holdsNul(path) && ::stat(path.c_str(), &other) == 0 && other.st_dev == info.st_dev &&
         other.st_ino == info.st_ino;
}

int makeDirectory(const std::string& path) {
  if (holdsNul(path)) return EINVAL;
  return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}

bool pathExists(const std::string& path) {
  struct stat info {};
  return !holdsNul(path) && ::lstat(path.c_str(), &info) == 0;
}

int removeFile(const std::string& path) {
  if (holdsNul(path)) return EINVAL;
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

namespace {

// The files one directory after another in turns, one of each directory a
// turn: the files of one directory are unlinked one at a time (it is locked
// meanwhile), those of several side by side. A tree's few big files, most
// often at its top, come in the first turns, to be freed while the small ones
// are: freeing one takes as long as freeing hundreds of small ones.
std::vector<std::string> inTurnsOfTheirDirectories(std::vector<std::string> files) {
  std::vector<std::vector<std::string>> byDirectory;
  std::unordered_map<std::string, std::size_t> groupOf;
  for (std::string& file : files) {
    const std::string parent = std::filesystem::path(file).parent_path().string();
    const auto [group, added] = groupOf.try_emplace(parent, byDirectory.size());
    if (added) byDirectory.emplace_back();
    byDirectory[group->second].push_back(std::move(file));
  }
  std::vector<std::string> ordered;
  ordered.reserve(files.size());
  for (std::size_t turn = 0; ordered.size() < files.size(); ++turn) {
    for (std::vector<std::string>& group : byDirectory) {
      if (turn < group.size()) ordered.push_back(std::move(group[turn]));
    }
  }
  return ordered;
}

}  // namespace

int removeTree(const std::string& directory, unsigned threads) {
  if (holdsNul(directory)) return EINVAL;
  std::vector<std::string> found;
  std::vector<std::string> directories{directory};
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator entry(directory, error), end;
       !error && entry != end; entry.increment(error)) {
    const bool isDirectory = !entry->is_symlink(error) && entry->is_directory(error);
    (isDirectory ? directories : found).push_back(entry->path().string());
  }
  const std::vector<std::string> files = inTurnsOfTheirDirectories(std::move(found));
  std::atomic<int> firstFailure = error ? error.value() : 0;
  std::atomic<std::size_t> next = 0;
  const auto unlinkFiles = [&] {
    for (std::size_t i = next++; i < files.size(); i = next++) {
      if (::unlink(files[i].c_str()) != 0 && errno != ENOENT) {
        int none = 0;
        firstFailure.compare_exchange_strong(none, errno);
      }
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t helperCount =
      std::min<std::size_t>(std::max(threads, 1u), files.size() / 64 + 1) - 1;
  for (std::size_t i = 0; i < helperCount; ++i) helpers.emplace_back(unlinkFiles);
  unlinkFiles();
  for (std::thread& helper : helpers) helper.join();
  // Deepest first: a directory is listed before what it holds.
  for (auto it = directories.rbegin(); it != directories.rend(); ++it) {
    if (::rmdir(it->c_str()) != 0 && errno != ENOENT) {
      int none = 0;
      firstFailure.compare_exchange_strong(none, errno);
    }
  }
  return firstFailure;
}

std::string canonicalLocalPath(const std::string& path) {
  if (path.empty() || holdsNul(path)) return path;
  try {
    // Made absolute first: of a path none of whose parts exists, weakly_canonical
    // would return a relative path that differs from the absolute spelling.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return path;
    if (std::optional<std::string> known = canonicalInKnownDirectory(absolute)) return *known;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
    if (!error) return canonical.string();
  } catch (const std::exception&) {
  }
  return path;
}

}  // namespace pagequilt
