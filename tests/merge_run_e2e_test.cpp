// The merge run as a user sees it: working directories, messages, summary,
// exit status and what is left on disk.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/fake_program.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace pagequilt::test {
namespace {

namespace fs = std::filesystem;

const char kStartEmpty[] = ">> starting with \"\"\n>> getting html files...\n";

// The text starts with the newline that sets the summary apart, so it can be appended directly to
// the output before it. The count is put in as it is, so one file gives "Merged 1 files."
std::string summary(int files, const std::string& document = "out/out.html") {
  return "\n>> Merged " + std::to_string(files) + " files.\n>> Written to \"" + document + "\"\n";
}

bool isEmptyDirectory(const std::string& path) {
  // The directory test comes first because is_empty throws for a path that does not exist.
  return fs::is_directory(path) && fs::is_empty(path);
}

TEST(MergeRunTest, ExistingOutDirectoryStopsBeforeAnythingIsCreated) {
  ScopedTempDir dir;
  fs::create_directory(dir / "out");
  ToolRun run = runTool(dir.path(), {"p1.html"});
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ(
      "WARNING: Directory \"out\" already exists.\nPlease remove it first (because in case it "
      "already contains files you might get funny results). Exit.\n",
      run.out);
  EXPECT_EQ("", run.err);
  EXPECT_TRUE(isEmptyDirectory(dir / "out"));
  EXPECT_FALSE(exists(dir / "tmp"));
}

// The tool creates out before it finds tmp in the way, so the first run leaves an empty out
// behind. The second run then stops at out and never gets as far as tmp.
TEST(MergeRunTest, ExistingTmpDirectoryLeavesAnEmptyOut) {
  ScopedTempDir dir;
  fs::create_directory(dir / "tmp");
  ToolRun run = runTool(dir.path(), {"p1.html"});
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ(
      "WARNING: Directory \"tmp\" already exists.\nPlease remove it first (because in case it "
      "already contains files you might get funny results). Exit.\n",
      run.out);
  EXPECT_TRUE(isEmptyDirectory(dir / "out"));

  ToolRun second = runTool(dir.path(), {"p1.html"});
  EXPECT_EQ(1, second.exitStatus);
  EXPECT_NE(std::string::npos, second.out.find("Directory \"out\" already exists"));
}

TEST(MergeRunTest, DirectoryThatCannotBeCreatedIsAnError) {
  // Nothing, not even root, can create a directory in /proc.
  ToolRun run = runTool("/proc", {"p1.html"});
  EXPECT_EQ(1, run.exitStatus);
  // This error is expected on standard output, while failures to open or write the document are
  // expected on standard error.
  EXPECT_EQ("ERROR: Could not create directory \"out\". Exit.\n", run.out);
}

TEST(MergeRunTest, EmptyStartReferenceWritesAnEmptyDocument) {
  ScopedTempDir dir;
  ToolRun run = runTool(dir.path(), {""});
  EXPECT_EQ(0, run.exitStatus);
  // An empty reference still counts as one merged file, although the document stays empty.
  EXPECT_EQ(kStartEmpty + summary(1), run.out);
  EXPECT_EQ("", run.err);
  EXPECT_EQ("", readFile(dir / "out/out.html"));
  EXPECT_FALSE(exists(dir / "tmp"));
}

TEST(MergeRunTest, OutputFileNameAppearsInTheSummary) {
  ScopedTempDir dir;
  ToolRun run = runTool(dir.path(), {"-omerged.html", ""});
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ(kStartEmpty + summary(1, "out/merged.html"), run.out);
  EXPECT_TRUE(exists(dir / "out/merged.html"));
}

TEST(MergeRunTest, UnopenableDocumentIsAFailureBeforeAnyPageIsRead) {
  // The empty name makes the path "out/", which is the directory itself. The other name lies in a
  // directory that does not exist.
  const std::vector<std::string> names = {"", "no/such/dir.html"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ScopedTempDir dir;
    writeFile(dir / "p1.html", "<hr>one<hr>");
    ToolRun run = runTool(dir.path(), {"-o" + name, "p1.html"});
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_EQ(">> starting with \"p1.html\"\n>> getting html files...\n", run.out);
    EXPECT_EQ("ERROR: Could not open file \"out/" + name + "\" for writing. Exit.\n", run.err);
    // Both directories were created before the document was opened, and this failure leaves them
    // in place.
    EXPECT_TRUE(exists(dir / "out"));
    EXPECT_TRUE(exists(dir / "tmp"));
  }
}

TEST(MergeRunTest, FailedWriteEndsTheRunWithAnError) {
  ScopedTempDir dir;
  writeFile(dir / "p1.html", "<html><body>\n<hr>one<hr>\n</body></html>");
  // Enough "../" to climb from out/ to the root, then /dev/full, which fails
  // every write with ENOSPC like a disk that has filled up.
  std::string climb = "../";
  // One "../" leaves out, then one more is added for each component of the working directory. For
  // /tmp/x that makes three, so out/../../../dev/full names /dev/full.
  for (const auto& part : fs::path(dir.path()).relative_path()) {
    (void)part;
    climb += "../";
  }
  for (const char* mode : {"--verbose", "--book"}) {
    SCOPED_TRACE(mode);
    // A failed run leaves out and tmp behind, and either would stop the next mode with a warning
    // before it wrote anything. On the first pass there is nothing to remove, which remove_all
    // accepts.
    fs::remove_all(dir / "out");
    fs::remove_all(dir / "tmp");
    ToolRun run = runTool(dir.path(), {mode, "-o" + climb + "dev/full", "p1.html"});
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_EQ("ERROR: Could not write to file \"out/" + climb + "dev/full\". Exit.\n", run.err);
    // The summary must not claim a merge when the document could not be written.
    EXPECT_EQ(std::string::npos, run.out.find(">> Merged"));
    EXPECT_TRUE(exists(dir / "tmp"));
  }
}

TEST(MergeRunTest, FailedRemovalOfTmpIsReportedButTheRunSucceeds) {
  ScopedTempDir dir;
  ScopedTempDir bin;
  // A stand-in wget leaves a page in tmp, so tmp is not empty at the end and
  // the failing rm has to be used.
  writeScript(bin / "wget",
              "for a; do case $a in -P*) d=${a#-P};; esac; done\n"
              "printf '<hr>one<hr>' > \"$d/p.html\"\n");
  writeScript(bin / "rm", "exit 1\n");
  ToolOptions options;
  options.pathPrefix = bin.path();
  ToolRun run = runTool(dir.path(), {"http://127.0.0.1:1/p.html"}, options);
  EXPECT_EQ(0, run.exitStatus);
  // The warning must come directly before the summary, and the exit status stays 0 because the
  // document itself is complete.
  EXPECT_NE(std::string::npos,
            run.out.find(">> Could not remove tmp directory, remove it manually.\n" + summary(1)));
  EXPECT_TRUE(exists(dir / "tmp/p.html"));
}

}  // namespace
}  // namespace pagequilt::test
