/*
 * Runs gatherPictures in a temporary working directory and checks the files it leaves, the wget
 * commands it issues and the messages it prints. A test lays out its sources, passes references
 * through gather, and compares the captured streams with the contents of out/pictures or with the
 * command lines the runner kept. Local cases work on real files, while remote cases download
 * nothing and check only commands and reports.
 */
#include "pictures/picture_gather.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/messages.h"
#include "support/path_kinds.h"
#include "support/recording_runner.h"
#include "support/temp_dir.h"

namespace pagequilt {
namespace {

namespace fs = std::filesystem;

using test::exists;
using test::pictureCopyFailed;
using test::pictureNotFound;
using test::readFile;
using test::writeFile;

struct Gathered {
  std::string out;
  std::string err;
};

// A working directory holding "out", as a run has it when gathering starts,
// and a runner that records the wget commands instead of running them.
class PictureGatherTest : public ::testing::Test {
 protected:
  // dir_ and cwd_ are initialised first, so the relative "out" lands in the temporary directory.
  // "out/pictures" is left for gatherPictures to create.
  PictureGatherTest() : cwd_(dir_.path()) { fs::create_directory("out"); }

  // Runs one gathering with both standard streams captured and returns what each received.
  // wgetArguments goes into the command line as it stands, which is why the expected commands show
  // two spaces after -Pout/pictures.
  Gathered gather(const std::vector<std::string>& refs, bool remote,
                  const std::string& wgetArguments = " -q") {
    MergeState state;
    state.pictureRefs = refs;
    state.remoteMode = remote;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    gatherPictures(state, Wget(runner_, wgetArguments));
    Gathered result;
    result.err = ::testing::internal::GetCapturedStderr();
    result.out = ::testing::internal::GetCapturedStdout();
    return result;
  }

  // Declaration order matters: cwd_ is built from dir_, and it is destroyed before dir_ is.
  test::ScopedTempDir dir_;
  test::ScopedWorkingDir cwd_;
  test::RecordingRunner runner_;
};

TEST_F(PictureGatherTest, LocalCopiesAreByteExact) {
  std::string binary;
  // Every byte value, then mixed line ends and 0x1a: a copy that converted text or stopped at a
  // NUL would differ.
  for (int byte = 0; byte < 256; ++byte) binary += static_cast<char>(byte);
  binary += "\r\n\n\r\x1a";
  writeFile("docs/bin.gif", binary);
  writeFile("docs/empty.gif", "");
  writeFile("top.gif", "top");
  writeFile("docs/a/same.gif", "first");
  // Both same.gif files have the same last segment and so the same destination. The later
  // reference overwrites the earlier one, leaving "second".
  writeFile("docs/b/same.gif", "second");
  // The link target is relative to docs, so it means docs/bin.gif. The copy takes the link's name
  // and the target's bytes.
  fs::create_symlink("bin.gif", "docs/link.gif");

  Gathered run = gather({"docs/bin.gif", "docs/empty.gif", "top.gif", "docs/missing.gif",
                         "docs/bin.gif", "docs/a/same.gif", "docs/b/same.gif", "docs/link.gif"},
                        false);

  EXPECT_EQ(">> getting pictures...\n", run.out);
  // The missing picture stands in the middle of the list, so the files checked below also show
  // that gathering went on after it.
  EXPECT_EQ(pictureNotFound("docs/missing.gif"), run.err);
  EXPECT_EQ(binary, readFile("out/pictures/bin.gif"));
  EXPECT_EQ("", readFile("out/pictures/empty.gif"));
  EXPECT_EQ("top", readFile("out/pictures/top.gif"));
  EXPECT_EQ("second", readFile("out/pictures/same.gif"));
  EXPECT_EQ(binary, readFile("out/pictures/link.gif"));
  EXPECT_FALSE(exists("out/pictures/missing.gif"));
}

TEST_F(PictureGatherTest, LocalNonRegularFilesAreNotFound) {
  std::vector<std::string> refs;
  // Each kind must be refused when the source is opened, before a destination is created, so the
  // pictures directory ends up empty.
  for (const test::UnreadablePath& kind : test::makeUnreadablePaths(dir_)) {
    refs.push_back(kind.path);
  }

  Gathered run = gather(refs, false);

  std::string expected;
  for (const std::string& ref : refs) expected += pictureNotFound(ref);
  EXPECT_EQ(expected, run.err);
  EXPECT_TRUE(fs::is_empty("out/pictures"));
}

TEST_F(PictureGatherTest, LocalUnreadableSourceIsNotFound) {
  // Root could read the file in spite of mode 0, and the copy would succeed.
  if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not bind root";
  writeFile("docs/locked.gif", "x");
  ::chmod("docs/locked.gif", 0);

  Gathered run = gather({"docs/locked.gif"}, false);

  EXPECT_EQ(pictureNotFound("docs/locked.gif"), run.err);
  EXPECT_FALSE(exists("out/pictures/locked.gif"));
}

TEST_F(PictureGatherTest, LocalCopyFailuresLeaveNoPartialFile) {
  writeFile("docs/full.gif", std::string(200000, 'f'));
  writeFile("docs/dir.gif", "d");
  // A directory already holds the destination name, so the destination cannot be opened as a file.
  // It must survive the failed copy.
  fs::create_directories("out/pictures/dir.gif");
  // /dev/full can be opened but refuses every write, so this copy fails after it has started.
  fs::create_symlink("/dev/full", "out/pictures/full.gif");

  // Reading /proc/self/mem from offset 0 fails: the lowest page is never mapped.
  Gathered run = gather({"docs/full.gif", "/proc/self/mem", "docs/dir.gif"}, false);

  // The three copies fail at different points: writing, reading and opening the destination. All
  // are reported under the destination path, so /proc/self/mem appears as out/pictures/mem.
  EXPECT_EQ(pictureCopyFailed("out/pictures/full.gif") + pictureCopyFailed("out/pictures/mem") +
                pictureCopyFailed("out/pictures/dir.gif"),
            run.err);
  // The symlink itself is gone; had it stayed, the name would still lead to /dev/full.
  EXPECT_FALSE(exists("out/pictures/full.gif"));
  EXPECT_FALSE(exists("out/pictures/mem"));
  EXPECT_TRUE(fs::is_directory("out/pictures/dir.gif"));
}

TEST_F(PictureGatherTest, LocalWithoutPicturesDirectoryReportsEachCopy) {
  // Without "out", its subdirectory cannot be created either, and gathering goes on regardless.
  // The source is opened before the destination, so the missing one is still reported as not found
  // and not as a failed copy.
  fs::remove("out");
  writeFile("a.gif", "a");

  Gathered run = gather({"a.gif", "missing.gif"}, false);

  EXPECT_EQ(">> getting pictures...\n", run.out);
  EXPECT_EQ(pictureCopyFailed("out/pictures/a.gif") + pictureNotFound("missing.gif"), run.err);
}

TEST_F(PictureGatherTest, LocalSourceAlreadyInPlaceIsKept) {
  // Source and destination are the same file here. copyPicture must notice that before it opens
  // the destination for writing, which would empty the file.
  writeFile("out/pictures/a.gif", "keep me");

  Gathered run = gather({"out/pictures/a.gif"}, false);

  EXPECT_EQ("", run.err);
  EXPECT_EQ("keep me", readFile("out/pictures/a.gif"));
}

// Each distinct remote reference becomes one wget command into the pictures
// directory, quoted so the shell hands it on as one unchanged argument, with
// "--" before one that wget would take for an option; a repeated reference is
// not fetched again.
TEST_F(PictureGatherTest, RemoteReferencesBecomeOneWgetCommandEach) {
  // Holds both kinds of quote, a space, a semicolon and two forms of command substitution, all of
  // which a shell would act on if they were left unquoted.
  const std::string hostile =
      "http://127.0.0.1/a b/it's \"q\" $(touch pwned); touch pwned2 `touch pwned3`.gif";
  // The runner reports failure for a command line that contains this text.
  runner_.failWhenHolding = "missing";
  Gathered run = gather({hostile, "-O evil", "docs/local.gif", "http://127.0.0.1/missing.gif",
                         "http://127.0.0.1/p.gif", "http://127.0.0.1/p.gif"},
                        true, " -q --tries=1");

  EXPECT_EQ(">> getting pictures...\n", run.out);
  EXPECT_EQ(pictureNotFound("http://127.0.0.1/missing.gif"), run.err);
  const std::string options = "wget -Pout/pictures  -q --tries=1 ";
  // Six references give five commands, as p.gif is listed twice. Within single quotes only the
  // quote itself is special to the shell, so it's becomes it'\''s: close the quote, add an escaped
  // one, open again.
  const std::vector<std::string> expected = {
      options +
          "'http://127.0.0.1/a b/it'\\''s \"q\" $(touch pwned); touch pwned2 `touch "
          "pwned3`.gif'",
      options + "-- '-O evil'",
      options + "'docs/local.gif'",
      options + "'http://127.0.0.1/missing.gif'",
      options + "'http://127.0.0.1/p.gif'",
  };
  EXPECT_EQ(expected, runner_.commandLines);
  // Splitting the line back into arguments must return the reference unchanged.
  EXPECT_EQ((std::vector<std::string>{"wget", "-Pout/pictures", "-q", "--tries=1", hostile}),
            test::argumentsOf(runner_.commandLines.front()));
  EXPECT_TRUE(fs::is_directory("out/pictures"));
}

// Downloads that wget saves under one name wait for the one before them (this
// runner ends each command as it starts), so wget numbers them in list order;
// the rest go ahead. Failures are reported once each, in list order.
TEST_F(PictureGatherTest, RemoteSameNamesWaitForTheEarlierOne) {
  runner_.failWhenHolding = "missing";
  // The eight references hold six distinct ones: a/x, b/x, y, missing1, c/x?v=2 and missing2, at
  // indexes 0 to 5. The three x.png form the chain 0, 1, 4, so 1 and 4 wait while 0, 2, 3 and 5
  // start at once. Index 1 starts when 0 has ended, and 4 when 1 has.
  Gathered run = gather({"http://h/a/x.png", "http://h/b/x.png", "http://h/y.png",
                         "http://h/missing1.png", "http://h/a/x.png", "http://h/c/x.png?v=2",
                         "http://h/missing2.png", "http://h/missing1.png"},
                        true);

  const std::string options = "wget -Pout/pictures  -q ";
  EXPECT_EQ((std::vector<std::string>{
                options + "'http://h/a/x.png'", options + "'http://h/y.png'",
                options + "'http://h/missing1.png'", options + "'http://h/missing2.png'",
                options + "'http://h/b/x.png'", options + "'http://h/c/x.png?v=2'"}),
            runner_.commandLines);
  // missing2 ends before c/x.png is started, but its message is held until everything ahead of it
  // in the list has been reported.
  EXPECT_EQ(pictureNotFound("http://h/missing1.png") + pictureNotFound("http://h/missing2.png"),
            run.err);
  EXPECT_EQ(">> getting pictures...\n", run.out);
}

// With arguments by which wget could write one shared file, every download
// runs alone, in list order, as before.
TEST_F(PictureGatherTest, RemoteWithSharedOutputRunsOneAtATimeInListOrder) {
  // "-O all" sends every download to one file, so downloadPictures takes its plain loop. The
  // second y.png is dropped before that, leaving three commands for four references.
  gather({"http://h/a/x.png", "http://h/y.png", "http://h/b/x.png", "http://h/y.png"}, true,
         " -q -O all");

  const std::string options = "wget -Pout/pictures  -q -O all ";
  EXPECT_EQ((std::vector<std::string>{options + "'http://h/a/x.png'", options + "'http://h/y.png'",
                                      options + "'http://h/b/x.png'"}),
            runner_.commandLines);
}

TEST_F(PictureGatherTest, LocalRepeatsAreCopiedAndReportedOnce) {
  writeFile("docs/a.gif", "a");
  // Repeats are dropped before the local and remote paths part, so copies and error messages both
  // come once.
  Gathered run = gather({"docs/a.gif", "docs/gone.gif", "docs/a.gif", "docs/gone.gif"}, false);

  EXPECT_EQ(pictureNotFound("docs/gone.gif"), run.err);
  EXPECT_EQ("a", readFile("out/pictures/a.gif"));
}

TEST_F(PictureGatherTest, EmptyListOnlyPrintsHeadingAndCreatesDirectory) {
  for (bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "remote" : "local");
    // Removed for each round, so that each mode has to create the directory itself.
    fs::remove_all("out/pictures");
    Gathered run = gather({}, remote);
    EXPECT_EQ(">> getting pictures...\n", run.out);
    EXPECT_EQ("", run.err);
    EXPECT_TRUE(fs::is_directory("out/pictures"));
    EXPECT_TRUE(fs::is_empty("out/pictures"));
  }
  // With no URLs the download loop ends before its first pass, so it neither starts a command nor
  // waits for one.
  EXPECT_TRUE(runner_.commandLines.empty());
}

}  // namespace
}  // namespace pagequilt
