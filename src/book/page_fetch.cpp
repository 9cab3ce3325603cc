#include "book/page_fetch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/command.h"
#include "core/uri.h"

namespace pagequilt::book {
namespace {

// TEMPORARY: replaced by the shared file module.
std::variant<std::string, int> readRegular(const std::string& path) {
  if (path.find('\0') != std::string::npos) return ENOENT;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return EISDIR;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  std::string bytes;
  char buffer[64 * 1024];
  while (true) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int error = errno;
      ::close(fd);
      return error;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

FetchResult readLocal(const std::string& path) {
  std::variant<std::string, int> read = readRegular(path);
  if (auto* bytes = std::get_if<std::string>(&read)) return std::move(*bytes);
  const int error = std::get<int>(read);
  const char* reason = error == EISDIR ? "not a regular file" : std::strerror(error);
  return FetchFailure{"Could not open file \"" + path + "\" (" + reason + ")"};
}

}  // namespace

FetchResult WgetPageFetcher::fetch(const std::string& uri) {
  if (isFileUri(uri)) return readLocal(pathFromFileUri(uri));
  const std::string file = tmpDir_ + "/page-" + std::to_string(++downloads_) + ".html";
  const int status = uri.find('\0') != std::string::npos
                         ? 1
                         : runCommand("wget -O" + shellQuote(file) + " " + wgetArguments_ + " -- " +
                                      shellQuote(uri));
  if (status != 0) {
    return FetchFailure{"Could not download \"" + uri + "\" (wget ended with status " +
                        std::to_string(status) + ")"};
  }
  std::variant<std::string, int> read = readRegular(file);
  if (auto* bytes = std::get_if<std::string>(&read)) return std::move(*bytes);
  return FetchFailure{"Could not read the download of \"" + uri + "\""};
}

}  // namespace pagequilt::book
