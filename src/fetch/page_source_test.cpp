/*
 * Checks how a page reference becomes a path to read, a base for the next reference and an
 * identity for comparing pages. The resolution tests feed one reference and a made-up state to
 * resolveReference and compare the returned fields, with no files involved. The resolvePage tests
 * carry one MergeState along, since each page resolved leaves the base that the next relative
 * reference starts from. They work in a temporary directory made the working directory, because
 * downloads go to the relative path tmp, and most replace the shell with a runner that records
 * command lines. The rest covers reading a page's bytes and the identities of differently spelled
 * references.
 */
#include "fetch/page_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/messages.h"
#include "support/path_kinds.h"
#include "support/recording_runner.h"
#include "support/temp_dir.h"

namespace pagequilt {
namespace {

using test::couldNotOpen;
using test::kDownloadFailed;
using test::RecordingRunner;
using test::ScopedTempDir;
using test::ScopedWorkingDir;
using test::writeFile;

// Stands for what an earlier page left behind. pageRef and pageName keep their defaults, so a test
// that calls resolvePage sets pageRef itself.
MergeState stateWith(const std::string& baseLocation, bool remoteMode = false) {
  MergeState state;
  state.baseLocation = baseLocation;
  state.remoteMode = remoteMode;
  return state;
}

TEST(ResolveReference, LocalCases) {
  struct Case {
    const char* base;
    const char* reference;
    const char* pageRef;
    const char* newBase;
    const char* pageName;
  };
  const Case cases[] = {
      {"", "p1.html", "p1.html", "", "p1.html"},
      {"", "docs/p1.html", "docs/p1.html", "docs", "p1.html"},
      {"", "a/b/c.html", "a/b/c.html", "a/b", "c.html"},
      {"docs", "p2.html", "docs/p2.html", "docs", "p2.html"},
      {"docs", "sub/p2.html", "docs/sub/p2.html", "docs", "sub/p2.html"},
      {"", "http://", "http://", "http:/", ""},
      {"", "HTTP://h/p.html", "HTTP://h/p.html", "HTTP://h", "p.html"},
      {"", "docs/", "docs/", "docs", ""},
      {"", "/p1.html", "/p1.html", "/", "p1.html"},
      {"/", "p2.html", "/p2.html", "/", "p2.html"},
  };
  for (const Case& c : cases) {
    ResolvedReference target = resolveReference(c.reference, stateWith(c.base));
    EXPECT_FALSE(target.remote) << c.reference;
    EXPECT_EQ("", target.url) << c.reference;
    EXPECT_EQ(c.pageRef, target.pageRef) << c.reference;
    EXPECT_EQ(c.newBase, target.baseLocation) << c.reference;
    EXPECT_EQ(c.pageName, target.pageName) << c.reference;
  }
}

TEST(ResolveReference, RemoteCases) {
  struct Case {
    const char* base;
    bool remoteMode;
    const char* reference;
    const char* url;
    const char* pageRef;
    const char* newBase;
    const char* pageName;
  };
  const Case cases[] = {
      {"", false, "http://h/a/p1.html", "http://h/a/p1.html", "tmp/p1.html", "http://h/a",
       "p1.html"},
      {"docs", false, "https://h/p.html", "https://h/p.html", "tmp/p.html", "https://h", "p.html"},
      {"http://h/a/b", true, "p2.html", "http://h/a/b/p2.html", "tmp/p2.html", "http://h/a/b",
       "p2.html"},
      {"http://h/a/b", true, "../../c.html", "http://h/c.html", "tmp/c.html", "http://h", "c.html"},
      {"http://h/a/b", true, "http://other/x/y.html", "http://other/x/y.html", "tmp/y.html",
       "http://other/x", "y.html"},
      // A URL that ends with "/" names the temporary directory itself.
      {"http://h/a/b", true, "dir/", "http://h/a/b/dir/", "tmp/", "", ""},
      {"http://h/a/b", true, "..", "http://h/a/", "tmp/", "", ""},
      {"http://h/a", true, "p.html?next=1#top", "http://h/a/p.html?next=1#top",
       "tmp/p.html?next=1#top", "http://h/a", "p.html?next=1#top"},
  };
  for (const Case& c : cases) {
    ResolvedReference target = resolveReference(c.reference, stateWith(c.base, c.remoteMode));
    EXPECT_TRUE(target.remote) << c.reference;
    EXPECT_EQ(c.url, target.url) << c.reference;
    EXPECT_EQ(c.pageRef, target.pageRef) << c.reference;
    EXPECT_EQ(c.newBase, target.baseLocation) << c.reference;
    EXPECT_EQ(c.pageName, target.pageName) << c.reference;
  }
}

// The result is dropped on purpose: only the state matters. pageIdentity relies on this, as asking
// about a reference must not move the base for the page that follows.
TEST(ResolveReference, LeavesTheStateAlone) {
  MergeState state = stateWith("http://h/a/b", true);
  state.pageRef = "../p.html";
  state.pageName = "old.html";
  resolveReference(state.pageRef, state);
  EXPECT_EQ("http://h/a/b", state.baseLocation);
  EXPECT_EQ("../p.html", state.pageRef);
  EXPECT_EQ("old.html", state.pageName);
}

// A chain of local pages resolved, echoed and read with real files.
TEST(ResolvePage, LocalChainEchoesAndReadsEachPath) {
  ScopedTempDir dir;
  writeFile(dir / "docs/p1.html", "one");
  writeFile(dir / "docs/p2.html", "two");
  writeFile(dir / "docs/sub/p3.html", "three");
  // The references below are relative, so the files are found only from here. Declared after dir,
  // this object is also destroyed before it.
  ScopedWorkingDir inside(dir.path());
  MergeState state;
  RecordingRunner runner;
  const Wget wget(runner, " -q");

  struct Step {
    const char* reference;
    const char* pageRef;
    const char* pageName;
    const char* text;
  };
  // The steps build on each other: the first sets the base to "docs", which turns "p2.html" into
  // "docs/p2.html". The third goes into sub, yet the base remains "docs".
  const Step steps[] = {{"docs/p1.html", "docs/p1.html", "p1.html", "one"},
                        {"p2.html", "docs/p2.html", "p2.html", "two"},
                        {"sub/p3.html", "docs/sub/p3.html", "sub/p3.html", "three"}};
  for (const Step& step : steps) {
    // pageRef is both input and output. resolvePage overwrites it with the path to read, so every
    // step has to set it anew.
    state.pageRef = step.reference;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(resolvePage(state, wget)) << step.reference;
    EXPECT_EQ(std::string(step.pageRef) + "\n", ::testing::internal::GetCapturedStdout());
    EXPECT_EQ(step.pageRef, state.pageRef);
    EXPECT_EQ("docs", state.baseLocation);
    EXPECT_EQ(step.pageName, state.pageName);
    EXPECT_FALSE(state.remoteMode);
    // A failed read shows up as the text "<failed>" in the comparison, where dereferencing an
    // empty optional would be undefined.
    EXPECT_EQ(step.text, readWholeFile(state.pageRef).value_or("<failed>"));
  }
  EXPECT_TRUE(runner.commandLines.empty());
}

TEST(ResolvePage, BareNameIsOpenedFromTheWorkingDirectory) {
  ScopedTempDir dir;
  writeFile(dir / "index.html", "page");
  ScopedWorkingDir inside(dir.path());
  MergeState state;
  state.pageRef = "index.html";
  RecordingRunner runner;
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(resolvePage(state, Wget(runner, "")));
  EXPECT_EQ("index.html\n", ::testing::internal::GetCapturedStdout());
  // A name without a slash leaves the base empty, so the next relative page would be opened from
  // the working directory too.
  EXPECT_EQ("", state.baseLocation);
  EXPECT_EQ("index.html", state.pageName);
  EXPECT_EQ("page", readWholeFile(state.pageRef).value_or("<failed>"));
}

TEST(ResolvePage, UrlWithNulByteIsAFailedDownload) {
  ScopedTempDir dir;
  ScopedWorkingDir inside(dir.path());
  MergeState state;
  // The length is given because a string built from the literal alone would end at the NUL: 20
  // characters before it, the NUL, and 6 after it make 27.
  state.pageRef = std::string("http://127.0.0.1:1/a\0b.html", 27);
  // The real runner: a command line holding a NUL byte is refused before any shell runs.
  ShellCommandRunner shell;
  const Wget wget(shell, "");
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(resolvePage(state, wget));
  EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
  EXPECT_EQ(kDownloadFailed, ::testing::internal::GetCapturedStderr());
  // Remote mode is switched on before the download is tried, so it stays on after a failure. The
  // path, base and name are taken over only on success, which is why pageRef still holds the URL
  // for the direct call below.
  EXPECT_TRUE(state.remoteMode);
  EXPECT_NE(0, wget.downloadInto("tmp", state.pageRef));
}

// The download itself is seen in-process: one wget command per page, into
// the temporary directory, after an earlier page of the same name is gone.
TEST(ResolvePage, RemotePageIsDownloadedIntoTheTemporaryDirectory) {
  ScopedTempDir dir;
  ScopedWorkingDir inside(dir.path());
  writeFile(dir / "tmp/p2.html", "an earlier page of the same name");
  RecordingRunner runner;
  const Wget wget(runner, "--tries=1 -q");
  MergeState state = stateWith("http://127.0.0.1/a/b", true);
  state.pageRef = "../p2.html";
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(resolvePage(state, wget));
  EXPECT_EQ("tmp/p2.html\n", ::testing::internal::GetCapturedStdout());
  EXPECT_EQ(std::vector<std::string>{"wget -Ptmp --tries=1 -q 'http://127.0.0.1/a/p2.html'"},
            runner.commandLines);
  // The runner only records the command and no page arrives, so the missing file shows that the
  // earlier one was removed.
  EXPECT_FALSE(test::exists(dir / "tmp/p2.html"));
  EXPECT_EQ("tmp/p2.html", state.pageRef);
  EXPECT_EQ("http://127.0.0.1/a", state.baseLocation);
  EXPECT_EQ("p2.html", state.pageName);

  // From here a command that contains this text fails. The reference resolves against the base
  // adopted from the page before, hence /a/missing.html, and a failed page's path is not echoed.
  runner.failWhenHolding = "missing";
  state.pageRef = "missing.html";
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(resolvePage(state, wget));
  EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
  EXPECT_EQ(kDownloadFailed, ::testing::internal::GetCapturedStderr());
  EXPECT_EQ("wget -Ptmp --tries=1 -q 'http://127.0.0.1/a/missing.html'",
            runner.commandLines.back());
}

TEST(ReadWholeFile, KeepsEveryByteButTheCrOfCrLf) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // A CR is dropped only when an LF comes right after it. In "\r\r\n" the first CR is followed by
  // another CR and stays, the second goes, and the "\r\n" this leaves is not joined again. An LF
  // before a CR is no pair, nor is a CR at the very end. The last row gives its lengths because of
  // the NUL: 12 bytes lose one CR and become 11.
  const Case cases[] = {
      {"", ""},
      {"a\r\nb\r\n", "a\nb\n"},
      {"\r\r\n", "\r\n"},
      {"a\rb\n\rc\r", "a\rb\n\rc\r"},
      {"\r\n\r\n\r", "\n\n\r"},
      {std::string("nul\0byte\x80\xff\r\n", 12), std::string("nul\0byte\x80\xff\n", 11)},
  };
  ScopedTempDir dir;
  for (const Case& c : cases) {
    writeFile(dir / "page.html", c.bytes);
    EXPECT_EQ(c.text, readWholeFile(dir / "page.html").value_or("<failed>"));
  }
}

TEST(ReadWholeFile, LargePageArrivesWhole) {
  ScopedTempDir dir;
  std::string page;
  for (int i = 0; i < 100000; ++i) page += "line " + std::to_string(i) + "\r\n";
  writeFile(dir / "big.html", page);
  std::optional<std::string> text = readWholeFile(dir / "big.html");
  ASSERT_TRUE(text);
  EXPECT_EQ(page.size() - 100000, text->size());
  EXPECT_EQ("line 99999\n", text->substr(text->size() - 11));
}

TEST(ReadWholeFile, AnythingButAReadableRegularFileCannotBeOpened) {
  ScopedTempDir dir;
  for (const test::UnreadablePath& kind : test::makeUnreadablePaths(dir)) {
    SCOPED_TRACE(kind.what);
    ::testing::internal::CaptureStderr();
    // Every kind must give both an empty result and the message naming its path. Capturing inside
    // the loop ties each message to its own case.
    EXPECT_FALSE(readWholeFile(kind.path)) << kind.path;
    EXPECT_EQ(couldNotOpen(kind.path), ::testing::internal::GetCapturedStderr());
  }
}

TEST(PageIdentity, SpellingsOfOneLocalPageAgree) {
  ScopedTempDir dir;
  writeFile(dir / "docs/p1.html", "one");
  writeFile(dir / "docs/sub/p2.html", "two");
  ScopedWorkingDir inside(dir.path());
  // Taken after the change of working directory, since the path is relative. The canonical form is
  // needed for comparison because the temporary directory may itself lie behind a symbolic link.
  const std::string p1 = std::filesystem::canonical("docs/p1.html").string();

  EXPECT_EQ(p1, pageIdentity("docs/p1.html", MergeState()));
  EXPECT_EQ(p1, pageIdentity("./docs/p1.html", MergeState()));
  EXPECT_EQ(p1, pageIdentity("docs/sub/../p1.html", MergeState()));
  EXPECT_EQ(p1, pageIdentity(dir / "docs/p1.html", MergeState()));
  EXPECT_EQ(p1, pageIdentity("p1.html", stateWith("docs")));
  EXPECT_EQ(p1, pageIdentity("./p1.html", stateWith("docs")));
  EXPECT_EQ(p1, pageIdentity("sub/../p1.html", stateWith("docs")));
  EXPECT_NE(p1, pageIdentity("sub/p2.html", stateWith("docs")));
  EXPECT_NE(p1, pageIdentity("p1.html", MergeState()));  // the working directory's p1.html
}

// An identity needs no existing file: "missing/./p.html" still becomes absolute and loses its dot
// segment. A path with a NUL comes back unchanged, and an empty reference stays empty instead of
// turning into the working directory.
TEST(PageIdentity, OddLocalPathsGetAnIdentityWithoutThrowing) {
  ScopedTempDir dir;
  ScopedWorkingDir inside(dir.path());
  const std::string withNul("a\0b.html", 8);
  EXPECT_EQ(withNul, pageIdentity(withNul, MergeState()));
  EXPECT_EQ("", pageIdentity("", MergeState()));
  EXPECT_EQ(std::filesystem::current_path() / "missing/p.html",
            pageIdentity("missing/./p.html", MergeState()));
}

TEST(PageIdentity, RemoteIdentityIgnoresDotSegmentsAndFragment) {
  const MergeState remote = stateWith("http://h/a/b", true);
  const std::string c = "http://h/a/c.html";
  EXPECT_EQ(c, pageIdentity(c, MergeState()));
  EXPECT_EQ(c, pageIdentity("../c.html", remote));
  EXPECT_EQ(c, pageIdentity("../c.html#part2", remote));
  EXPECT_EQ(c, pageIdentity("./../c.html", remote));
  EXPECT_EQ(c, pageIdentity("x/../../c.html", remote));
  EXPECT_EQ(c, pageIdentity("http://h/a/./b/../c.html#top", remote));
  EXPECT_EQ("http://h/a/b/c.html", pageIdentity("c.html", remote));
  EXPECT_EQ("http://h/c.html?page=../2", pageIdentity("http://h/x/../c.html?page=../2", remote));
  EXPECT_NE(pageIdentity("c.html?page=1", remote), pageIdentity("c.html?page=2", remote));
  EXPECT_NE(pageIdentity("http://other/a/c.html", remote), pageIdentity(c, remote));
}

}  // namespace
}  // namespace pagequilt
