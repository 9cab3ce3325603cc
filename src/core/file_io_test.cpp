/*
 * Checks the file functions against the real file system: each test sets up its own paths, calls
 * the functions, then compares the errno value returned and, where it matters, what is left on
 * disk. No state passes between tests, so they run in any order. An unqualified writeFile here is
 * the helper from test, which hides the pagequilt function of that name. The failing reads and the
 * full disk come from /proc/self/mem and /dev/full, so those cases rely on Linux.
 */
#include "core/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/path_kinds.h"
#include "support/temp_dir.h"

namespace pagequilt {
namespace {

using test::ScopedTempDir;
using test::writeFile;

// Errors are compared as text so that a mismatch prints words instead of two bare numbers.
std::string reason(int error) { return error == 0 ? "no error" : std::strerror(error); }

TEST(FileIoTest, AnythingButAReadableRegularFileIsRefusedWithItsReason) {
  ScopedTempDir dir;
  for (const test::UnreadablePath& kind : test::makeUnreadablePaths(dir)) {
    SCOPED_TRACE(kind.what);
    OpenedFile opened = openRegularFile(kind.path);
    EXPECT_FALSE(opened.file.isOpen());
    EXPECT_EQ(reason(kind.error), reason(opened.error));
    FileBytes read = readRegularFile(kind.path);
    EXPECT_FALSE(read.bytes);
    EXPECT_EQ(reason(kind.error), reason(read.error));
  }
}

TEST(FileIoTest, RegularFilesAreReadByteForByteThroughLinks) {
  ScopedTempDir dir;
  std::string binary;
  for (int byte = 0; byte < 256; ++byte) binary += static_cast<char>(byte);
  // 307207 bytes against readChunks' buffer of 65536: at least five reads that bring data, then
  // the one that returns 0.
  const std::string large(300 * 1024 + 7, 'x');  // several reads
  writeFile(dir / "binary", binary);
  writeFile(dir / "empty", "");
  writeFile(dir / "large", large);
  std::filesystem::create_symlink(dir / "binary", dir / "link");
  const std::pair<std::string, std::string> cases[] = {
      {"binary", binary}, {"empty", ""}, {"large", large}, {"link", binary}};
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    FileBytes read = readRegularFile(dir / name);
    EXPECT_EQ(0, read.error);
    // An empty file must give an engaged, empty string; the fallback text keeps a failed read from
    // passing as one.
    EXPECT_EQ(bytes, read.bytes.value_or("<failed>"));
  }
}

// Reading /proc/self/mem from offset 0 fails: the lowest page is never mapped.
TEST(FileIoTest, FailedReadGivesItsReason) {
  // The path passes the check for a regular file, so the error comes out of readChunks and not
  // from the open.
  FileBytes read = readRegularFile("/proc/self/mem");
  EXPECT_FALSE(read.bytes);
  EXPECT_EQ(reason(EIO), reason(read.error));
}

TEST(FileIoTest, CopyFailuresGiveTheirReasonAndLeaveNoPartialFile) {
  ScopedTempDir dir;
  writeFile(dir / "source", std::string(200000, 's'));
  std::filesystem::create_directory(dir / "a-directory");
  // The open follows the link and the write fails with ENOSPC; the unlink that follows takes the
  // link, not the device.
  std::filesystem::create_symlink("/dev/full", dir / "full");
  struct Case {
    const char* what;
    std::string source;
    std::string destination;
    int error;
    bool destinationLeft;
  };
  // The first two fail at the open, before fillFile could unlink anything, so the directory stays.
  // The last two fail after it, and the destination has to go.
  const Case cases[] = {
      {"destination is a directory", dir / "source", dir / "a-directory", EISDIR, true},
      {"destination in no directory", dir / "source", dir / "none/copy", ENOENT, false},
      {"the disk is full", dir / "source", dir / "full", ENOSPC, false},
      {"the source cannot be read", "/proc/self/mem", dir / "mem", EIO, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Opened anew for each case, since copyIntoFile starts at the descriptor's current offset and
    // moves it.
    FileDescriptor source(::open(c.source.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(source.isOpen());
    EXPECT_EQ(reason(c.error), reason(copyIntoFile(source.get(), c.destination)));
    EXPECT_EQ(c.destinationLeft, test::exists(c.destination));
  }
}

TEST(FileIoTest, CopyIsByteExactAndTruncatesWhatWasThere) {
  ScopedTempDir dir;
  // The length is given because the literal starts with a NUL, at which a plain C string would
  // end.
  const std::string bytes = std::string("\0\r\n\xff", 4) + std::string(100000, 'b');
  writeFile(dir / "source", bytes);
  // Longer than the 100004 bytes copied over it, so without truncation 99996 old ones would remain
  // at the end.
  writeFile(dir / "copy", std::string(200000, 'o'));
  OpenedFile source = openRegularFile(dir / "source");
  ASSERT_EQ(0, source.error);
  EXPECT_EQ(0, copyIntoFile(source.file.get(), dir / "copy"));
  EXPECT_EQ(bytes, test::readFile(dir / "copy"));
  EXPECT_TRUE(isSameFile(dir / "source", source.info));
  EXPECT_FALSE(isSameFile(dir / "copy", source.info));
}

TEST(FileIoTest, DirectoriesAndFilesAreMadeAndRemovedWithTheirReasons) {
  ScopedTempDir dir;
  EXPECT_EQ(0, makeDirectory(dir / "made"));
  EXPECT_EQ(reason(EEXIST), reason(makeDirectory(dir / "made")));
  EXPECT_EQ(reason(ENOENT), reason(makeDirectory(dir / "none/made")));
  writeFile(dir / "made/file", "x");
  EXPECT_EQ(0, removeFile(dir / "made/file"));
  EXPECT_FALSE(test::exists(dir / "made/file"));
  // Only nonzero is asked for, as the errno value for unlinking a directory differs between
  // systems.
  EXPECT_NE(0, removeFile(dir / "made"));  // never a directory
  EXPECT_TRUE(std::filesystem::is_directory(dir / "made"));
  // Cut at the NUL, this would name the directory itself; EINVAL shows that the path was refused
  // before any unlink.
  const std::string withNul = dir / "made" + std::string("\0x", 2);
  EXPECT_EQ(reason(EINVAL), reason(removeFile(withNul)));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "made"));
}

TEST(FileIoTest, TreeGoesWholeOnSeveralThreadsWithItsLinksNeverFollowed) {
  ScopedTempDir dir;
  const std::string tree = dir / "tree";
  std::filesystem::create_directories(tree + "/many");
  std::filesystem::create_directories(tree + "/a/b/c");
  std::filesystem::create_directories(tree + "/empty");
  std::filesystem::create_directories(dir / "outside");
  for (int i = 0; i < 300; ++i) writeFile(tree + "/many/page-" + std::to_string(i), "x");
  writeFile(tree + "/a/b/c/deep", "x");
  writeFile(dir / "outside/kept", "x");
  std::filesystem::create_directory_symlink(dir / "outside", tree + "/to-outside");
  std::filesystem::create_symlink(dir / "outside/kept", tree + "/a/to-kept");
  std::filesystem::create_symlink(dir / "none", tree + "/dangling");
  ASSERT_EQ(0, ::mkfifo((tree + "/fifo").c_str(), 0600));

  // 305 entries are not directories, links and FIFO included: min(4, 305 / 64 + 1) - 1 gives three
  // helpers beside the calling thread.
  EXPECT_EQ("no error", reason(removeTree(tree, 4)));
  EXPECT_FALSE(test::exists(tree));
  EXPECT_TRUE(test::exists(dir / "outside/kept"));
  // This ENOENT comes from listing the missing directory; the one from rmdir is ignored.
  EXPECT_EQ(reason(ENOENT), reason(removeTree(tree, 4)));
  EXPECT_EQ(reason(EINVAL), reason(removeTree(tree + std::string("\0x", 2), 1)));
}

TEST(FileIoTest, DescriptorIsClosedOnceWhenItsOwnerGoes) {
  ScopedTempDir dir;
  writeFile(dir / "file", "x");
  FileDescriptor first(::open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC));
  const int fd = first.get();
  FileDescriptor second(std::move(first));
  EXPECT_FALSE(first.isOpen());
  EXPECT_EQ(fd, second.get());
  EXPECT_EQ(0, second.close());
  EXPECT_FALSE(second.isOpen());
  EXPECT_EQ(0, second.close());
  // Asks the system itself: nothing has been opened since the close, so the number cannot have
  // been reused.
  EXPECT_EQ(-1, ::fcntl(fd, F_GETFD));
}

}  // namespace
}  // namespace pagequilt
