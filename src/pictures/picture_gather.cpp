#include "pictures/picture_gather.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>

#include "core/command.h"

namespace pagequilt {
namespace {

// Owns an open file descriptor; -1 means none.
class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() { close(); }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;

  int get() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  // Closes now; false when the close reports an error (such as a failed late write).
  bool close() {
    if (fd_ < 0) return true;
    int result = ::close(fd_);
    fd_ = -1;
    return result == 0;
  }

 private:
  int fd_;
};

std::string picturesDirPath() { return std::string(kOutputDir) + kPathSeparator + kPicturesDir; }

void reportNotFound(const std::string& reference) {
  std::cerr << "ERROR: Seems like the picture \"" << reference
            << "\" was not found. Skipping this one.\n";
}

void reportCopyFailure(const std::string& destination) {
  std::cerr << "ERROR: Could not copy the file to \"" << destination << "\". Skipping this one.\n";
}

std::string wgetCommandLine(const std::string& reference, const RunSettings& settings) {
  std::string line = "wget -P" + picturesDirPath() + " " + settings.wgetArguments + " ";
  // Ends wget's options, so that a reference beginning with "-" is not taken for one.
  if (!reference.empty() && reference.front() == '-') line += "-- ";
  return line + shellQuote(reference);
}

void downloadPicture(const std::string& reference, const RunSettings& settings) {
  if (runCommand(wgetCommandLine(reference, settings)) != 0) reportNotFound(reference);
}

// Opens the path for reading only when it names a regular file once links are
// followed. Directories, devices and FIFOs are refused before any open, since
// copying one could block or never end.
int openRegularFile(const std::string& path, struct stat& info) {
  if (path.find('\0') != std::string::npos) return -1;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  // Non-blocking, in case the name was replaced by a FIFO since the stat.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool isSameFile(const std::string& path, const struct stat& other) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && info.st_dev == other.st_dev &&
         info.st_ino == other.st_ino;
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool copyAllBytes(int from, int to) {
  char buffer[64 * 1024];
  while (true) {
    ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!writeAll(to, buffer, static_cast<size_t>(got))) return false;
  }
}

std::string fileNameOf(const std::string& reference) {
  std::string::size_type separator = reference.rfind(kPathSeparator);
  return separator == std::string::npos ? reference : reference.substr(separator + 1);
}

void copyPicture(const std::string& reference) {
  struct stat sourceInfo;
  ScopedFd source(openRegularFile(reference, sourceInfo));
  if (!source.isOpen()) {
    reportNotFound(reference);
    return;
  }
  const std::string destination = picturesDirPath() + kPathSeparator + fileNameOf(reference);
  // Already in place; truncating the destination would destroy the source.
  if (isSameFile(destination, sourceInfo)) return;

  ScopedFd target(
      ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!target.isOpen()) {
    reportCopyFailure(destination);
    return;
  }
  bool copied = copyAllBytes(source.get(), target.get());
  bool closed = target.close();
  if (!copied || !closed) {
    ::unlink(destination.c_str());
    reportCopyFailure(destination);
  }
}

}  // namespace

void gatherPictures(const MergeState& state, const RunSettings& settings) {
  std::cout << ">> getting pictures...\n";
  // Not checked: when the directory is missing, every copy reports its own failure.
  ::mkdir(picturesDirPath().c_str(), 0777);
  for (const std::string& reference : state.pictureRefs) {
    if (state.remoteMode) {
      downloadPicture(reference, settings);
    } else {
      copyPicture(reference);
    }
  }
}

}  // namespace pagequilt
