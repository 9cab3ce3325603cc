// File access through POSIX descriptors. Each failure comes back as the errno
// value that explains it, never as an exception. A file is only read after it
// has been seen to be a regular one, and opened so that nothing can block, so
// a FIFO, a device or a directory named by a page never stalls or floods a run.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pagequilt {

// Owns an open file descriptor and closes it when it goes; -1 is none.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { close(); }
  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  // Closes now; the errno value when the close fails (such as a late write
  // error), else 0.
  int close();

 private:
  int fd_ = -1;
};

// A regular file open for reading with what fstat said of it, or the reason
// it could not be opened.
struct OpenedFile {
  FileDescriptor file;
  struct stat info = {};
  int error = 0;
};

// Opens the path for reading when it names a regular file once links are
// followed. A directory is refused with EISDIR, any other file that is not a
// regular one (a FIFO, a device) with EINVAL, both before any open; so is a
// path holding a NUL byte, which as a C string would name a shorter path.
OpenedFile openRegularFile(const std::string& path);

// The bytes of a regular file, or the reason they could not be read.
struct FileBytes {
  std::optional<std::string> bytes;
  int error = 0;
};

// Every byte of the regular file the path names (see openRegularFile).
FileBytes readRegularFile(const std::string& path);

// Reads the descriptor to its end and hands each chunk to consume. Returns 0
// at the end, the errno value of a failed read, or the first nonzero value
// consume returns.
int readChunks(int fd, const std::function<int(std::string_view chunk)>& consume);

// Writes all of data; 0, or the errno value of the write that failed.
int writeAll(int fd, std::string_view data);

// Copies what is left to read from source into the file at destination,
// created or truncated. Returns 0, or the errno value of the failure; a copy
// that fails after the open is removed, so no partial file is left behind.
int copyIntoFile(int source, const std::string& destination);

// Writes the bytes into the file at destination, created or truncated;
// 0, or the errno value of the failure (no partial file is left behind).
int writeFile(const std::string& destination, std::string_view bytes);

// Appends up to size bytes from offset of the descriptor's file to into;
// 0, or the errno value of the failed read. Fewer at the file's end.
int readAt(int fd, std::uint64_t offset, std::size_t size, std::string& into);

// Appends the bytes to the end of the existing file; 0, or the errno value.
int appendToFile(const std::string& path, std::string_view bytes);

// Whether the path names the file that info describes.
bool isSameFile(const std::string& path, const struct stat& info);

// Creates one directory; 0, or the errno value (EEXIST when something is there).
int makeDirectory(const std::string& path);

// Whether anything is at the path, a dangling link included.
bool pathExists(const std::string& path);

// Removes a file, never a directory; 0, or the errno value.
int removeFile(const std::string& path);

// Removes the directory and everything in it, links as links (never what
// they lead to), its files on as many as `threads` threads: unlinking a
// file is mostly the file system freeing what it held, which runs side by
// side for files of different directories. 0, or the errno value of the
// first failure; what could be removed is gone either way.
int removeTree(const std::string& directory, unsigned threads);

// The path made absolute, with links and "." and ".." resolved as far as it
// exists. An empty path, one holding a NUL byte, or one that cannot be made
// absolute is returned as it is.
std::string canonicalLocalPath(const std::string& path);

}  // namespace pagequilt
