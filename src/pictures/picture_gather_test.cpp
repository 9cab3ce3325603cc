#include "pictures/picture_gather.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace pagequilt::testing {
namespace {

namespace fs = std::filesystem;

std::string notFound(const std::string& reference) {
  return "ERROR: Seems like the picture \"" + reference + "\" was not found. Skipping this one.\n";
}

std::string copyFailed(const std::string& destination) {
  return "ERROR: Could not copy the file to \"" + destination + "\". Skipping this one.\n";
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Gathered {
  std::string out;
  std::string err;
};

Gathered gather(const std::vector<std::string>& refs, bool remote,
                const std::string& wgetArguments = " -q") {
  MergeState state;
  state.pictureRefs = refs;
  state.remoteMode = remote;
  RunSettings settings;
  settings.getPictures = true;
  settings.wgetArguments = wgetArguments;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  gatherPictures(state, settings);
  Gathered result;
  result.err = ::testing::internal::GetCapturedStderr();
  result.out = ::testing::internal::GetCapturedStdout();
  return result;
}

// A working directory holding "out", as a run has it when gathering starts.
class PictureGatherTest : public ::testing::Test {
 protected:
  PictureGatherTest() : cwd_(dir_.path()) { fs::create_directory("out"); }

  ScopedTempDir dir_;
  ScopedWorkingDir cwd_;
};

TEST_F(PictureGatherTest, LocalCopiesAreByteExact) {
  std::string binary;
  for (int byte = 0; byte < 256; ++byte) binary += static_cast<char>(byte);
  binary += "\r\n\n\r\x1a";
  writeFile("docs/bin.gif", binary);
  writeFile("docs/empty.gif", "");
  writeFile("top.gif", "top");
  writeFile("docs/a/same.gif", "first");
  writeFile("docs/b/same.gif", "second");
  fs::create_symlink("bin.gif", "docs/link.gif");

  Gathered run = gather({"docs/bin.gif", "docs/empty.gif", "top.gif", "docs/missing.gif",
                         "docs/bin.gif", "docs/a/same.gif", "docs/b/same.gif", "docs/link.gif"},
                        false);

  EXPECT_EQ(">> getting pictures...\n", run.out);
  EXPECT_EQ(notFound("docs/missing.gif"), run.err);
  EXPECT_EQ(binary, readFile("out/pictures/bin.gif"));
  EXPECT_EQ("", readFile("out/pictures/empty.gif"));
  EXPECT_EQ("top", readFile("out/pictures/top.gif"));
  EXPECT_EQ("second", readFile("out/pictures/same.gif"));
  EXPECT_EQ(binary, readFile("out/pictures/link.gif"));
  EXPECT_FALSE(exists("out/pictures/missing.gif"));
}

TEST_F(PictureGatherTest, LocalNonRegularFilesAreNotFound) {
  writeFile("docs/a.gif", "a");
  ASSERT_EQ(0, ::mkfifo("docs/fifo.gif", 0644));
  fs::create_symlink("nowhere.gif", "docs/dangling.gif");
  const std::string withNul("docs/a.gif\0.gif", 15);
  const std::vector<std::string> refs = {"docs", "/dev/zero", "docs/fifo.gif", "docs/dangling.gif",
                                         withNul};

  Gathered run = gather(refs, false);

  std::string expected;
  for (const std::string& ref : refs) expected += notFound(ref);
  EXPECT_EQ(expected, run.err);
  EXPECT_TRUE(fs::is_empty("out/pictures"));
}

TEST_F(PictureGatherTest, LocalUnreadableSourceIsNotFound) {
  if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not bind root";
  writeFile("docs/locked.gif", "x");
  ::chmod("docs/locked.gif", 0);

  Gathered run = gather({"docs/locked.gif"}, false);

  EXPECT_EQ(notFound("docs/locked.gif"), run.err);
  EXPECT_FALSE(exists("out/pictures/locked.gif"));
}

TEST_F(PictureGatherTest, LocalCopyFailuresLeaveNoPartialFile) {
  writeFile("docs/full.gif", std::string(200000, 'f'));
  writeFile("docs/dir.gif", "d");
  fs::create_directories("out/pictures/dir.gif");
  fs::create_symlink("/dev/full", "out/pictures/full.gif");

  // Reading /proc/self/mem from offset 0 fails: the lowest page is never mapped.
  Gathered run = gather({"docs/full.gif", "/proc/self/mem", "docs/dir.gif"}, false);

  EXPECT_EQ(copyFailed("out/pictures/full.gif") + copyFailed("out/pictures/mem") +
                copyFailed("out/pictures/dir.gif"),
            run.err);
  EXPECT_FALSE(exists("out/pictures/full.gif"));
  EXPECT_FALSE(exists("out/pictures/mem"));
  EXPECT_TRUE(fs::is_directory("out/pictures/dir.gif"));
}

TEST_F(PictureGatherTest, LocalWithoutPicturesDirectoryReportsEachCopy) {
  fs::remove("out");
  writeFile("a.gif", "a");

  Gathered run = gather({"a.gif", "missing.gif"}, false);

  EXPECT_EQ(">> getting pictures...\n", run.out);
  EXPECT_EQ(copyFailed("out/pictures/a.gif") + notFound("missing.gif"), run.err);
}

TEST_F(PictureGatherTest, LocalSourceAlreadyInPlaceIsKept) {
  writeFile("out/pictures/a.gif", "keep me");

  Gathered run = gather({"out/pictures/a.gif"}, false);

  EXPECT_EQ("", run.err);
  EXPECT_EQ("keep me", readFile("out/pictures/a.gif"));
}

// Puts a directory first on PATH for the scope's lifetime.
class ScopedPathPrefix {
 public:
  explicit ScopedPathPrefix(const std::string& directory) {
    const char* path = std::getenv("PATH");
    hadPath_ = path != nullptr;
    if (hadPath_) previous_ = path;
    ::setenv("PATH", (directory + ":" + (hadPath_ ? previous_ : "/usr/bin:/bin")).c_str(), 1);
  }
  ~ScopedPathPrefix() {
    if (hadPath_) {
      ::setenv("PATH", previous_.c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }
  ScopedPathPrefix(const ScopedPathPrefix&) = delete;
  ScopedPathPrefix& operator=(const ScopedPathPrefix&) = delete;

 private:
  bool hadPath_ = false;
  std::string previous_;
};

// A wget that writes each argument vector as one line of [argument] items and
// fails for any reference that holds "missing".
constexpr char kRecordingWget[] = R"(printf '[%s]' "$@" >> "$log"
printf '\n' >> "$log"
case "$*" in *missing*) exit 4;; esac
)";

class FakeWgetTest : public PictureGatherTest {
 protected:
  FakeWgetTest() : path_(dir_ / "bin") {
    writeScript(dir_ / "bin/wget", "log='" + log() + "'\n" + kRecordingWget);
  }
  std::string log() const { return dir_ / "wget.log"; }

  ScopedPathPrefix path_;
};

TEST_F(FakeWgetTest, RemoteReferencesArriveAsOneUnchangedArgument) {
  const std::string hostile =
      "http://127.0.0.1/a b/it's \"q\" $(touch pwned); touch pwned2 `touch pwned3`.gif";
  Gathered run = gather({hostile, "-O evil", "docs/local.gif", "http://127.0.0.1/missing.gif",
                         "http://127.0.0.1/p.gif", "http://127.0.0.1/p.gif"},
                        true, " -q --tries=1");

  EXPECT_EQ(">> getting pictures...\n", run.out);
  EXPECT_EQ(notFound("http://127.0.0.1/missing.gif"), run.err);
  const std::string options = "[-Pout/pictures][-q][--tries=1]";
  const std::vector<std::string> expected = {
      options + "[" + hostile + "]",        options + "[--][-O evil]",
      options + "[docs/local.gif]",         options + "[http://127.0.0.1/missing.gif]",
      options + "[http://127.0.0.1/p.gif]", options + "[http://127.0.0.1/p.gif]",
  };
  EXPECT_EQ(expected, linesOf(readFile(log())));
  for (const char* planted : {"pwned", "pwned2", "pwned3", "out/pictures/pwned"}) {
    EXPECT_FALSE(exists(planted)) << planted;
  }
  EXPECT_TRUE(fs::is_directory("out/pictures"));
}

TEST_F(FakeWgetTest, EmptyListOnlyPrintsHeadingAndCreatesDirectory) {
  for (bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "remote" : "local");
    fs::remove_all("out/pictures");
    Gathered run = gather({}, remote);
    EXPECT_EQ(">> getting pictures...\n", run.out);
    EXPECT_EQ("", run.err);
    EXPECT_TRUE(fs::is_directory("out/pictures"));
    EXPECT_TRUE(fs::is_empty("out/pictures"));
  }
  EXPECT_FALSE(exists(log()));
}

}  // namespace
}  // namespace pagequilt::testing
