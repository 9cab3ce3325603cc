/*
 * Checks the shell command lines that Wget builds, the statuses it passes back and its judgement
 * on overlapping downloads. A RecordingRunner takes the place of the real runner and keeps each
 * command line, which the tests compare as an exact string or split back into arguments. Wget
 * holds only a reference to its runner, so the runner is declared first and has to outlive it.
 */
#include "fetch/wget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_runner.h"

namespace pagequilt {
namespace {

using test::argumentsOf;
using test::RecordingRunner;

// The destination is a directory or a file name depending on asFile; commandLine is the exact text
// expected, blanks included.
struct CommandCase {
  const char* what;
  bool asFile;  // downloadAs the destination, else downloadInto it
  std::string destination;
  std::string url;
  std::string commandLine;
};

TEST(WgetTest, OneCommandLineForPagesPicturesAndNamedFiles) {
  // The two blanks before -q are one that commandLine adds and one that begins the arguments. A
  // directory download gets "--" only when the URL starts with "-", a named file gets it every
  // time. A single quote inside a quoted word becomes '\'': close the quote, add an escaped quote,
  // open it again.
  const CommandCase cases[] = {
      {"page into the temporary directory", false, "tmp", "http://h/a/p1.html",
       "wget -Ptmp  -q 'http://h/a/p1.html'"},
      {"picture into the pictures directory", false, "out/pictures", "http://h/i.png",
       "wget -Pout/pictures  -q 'http://h/i.png'"},
      {"reference that wget would take for an option", false, "out/pictures", "-O evil",
       "wget -Pout/pictures  -q -- '-O evil'"},
      {"quote in the reference", false, "tmp", "http://h/it's.html",
       "wget -Ptmp  -q 'http://h/it'\\''s.html'"},
      {"named file", true, "tmp/page 1.html", "http://h/a/p1.html",
       "wget -O'tmp/page 1.html'  -q -- 'http://h/a/p1.html'"},
      {"named file from an option-like reference", true, "-f", "-x", "wget -O'-f'  -q -- '-x'"},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingRunner runner;
    const Wget wget(runner, " -q");
    EXPECT_EQ(0, c.asFile ? wget.downloadAs(c.destination, c.url)
                          : wget.downloadInto(c.destination, c.url));
    // Comparing with a one-element list also proves that the call issued exactly one command.
    EXPECT_EQ(std::vector<std::string>{c.commandLine}, runner.commandLines);
  }
}

// Whatever a page holds reaches wget as one argument, exactly as it was, and
// nothing in it runs: the line splits into plain words without a shell.
TEST(WgetTest, HostileUrlsArriveAsOneUnchangedArgument) {
  const std::string urls[] = {
      "http://127.0.0.1:1/a b'c\";$(touch pwned)|x&y.html",
      "http://127.0.0.1:1/`touch pwned`\n touch pwned; > pwned \\ $HOME '' \"\".html",
      "http://127.0.0.1:1/'''\\'\\''.html",
      "-",
  };
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    RecordingRunner runner;
    // The double blank between the options must vanish when the line is split, as the user's
    // arguments are left unquoted.
    const Wget wget(runner, "--tries=1  -nv -q");
    wget.downloadInto("tmp", url);
    wget.downloadAs("tmp/it's a page", url);
    // ASSERT rather than EXPECT, because the lines below index both entries and must not run if
    // one is absent.
    ASSERT_EQ(2u, runner.commandLines.size());
    std::vector<std::string> into = {"wget", "-Ptmp", "--tries=1", "-nv", "-q"};
    if (url.starts_with("-")) into.push_back("--");
    into.push_back(url);
    EXPECT_EQ(into, argumentsOf(runner.commandLines[0]));
    // The quotes around the file name are gone after splitting, and -O stays joined to the name as
    // one word. The extra parentheses keep the macro from splitting its arguments at the commas in
    // the braces.
    EXPECT_EQ((std::vector<std::string>{"wget", "-Otmp/it's a page", "--tries=1", "-nv", "-q", "--",
                                        url}),
              argumentsOf(runner.commandLines[1]));
  }
}

TEST(WgetTest, ExitStatusOfTheRunIsReturned) {
  RecordingRunner runner;
  // A command line containing this text ends with status 4, others with 0. The text stands once in
  // a URL and once in a file name, so both the plain and the capped run are seen to pass the
  // status on.
  runner.failWhenHolding = "missing";
  const Wget wget(runner, "");
  EXPECT_EQ(0, wget.downloadInto("tmp", "http://h/p.html"));
  EXPECT_EQ(4, wget.downloadInto("tmp", "http://h/missing.html"));
  EXPECT_EQ(4, wget.downloadAs("missing.html", "http://h/p.html"));
}

// The reasons end book mode's message, as libcurl's do: "(larger than 1 GiB)".
TEST(WgetTest, FailureReasonNamesTheCapOrWgetsStatus) {
  RecordingRunner runner;
  EXPECT_EQ("wget ended with status 8", Wget(runner, "").failureReason(8));
  EXPECT_EQ("larger than 1 GiB", Wget(runner, "").failureReason(kStatusFileTooLarge));
  // 64 << 10 is 65536 bytes, so the message follows the cap given to the constructor; the line
  // above uses the default cap.
  EXPECT_EQ("larger than 64 KiB", Wget(runner, "", 64 << 10).failureReason(kStatusFileTooLarge));
}

TEST(WgetTest, StartedDownloadHasTheSameCommandLineAndHandsItsStatusOver) {
  RecordingRunner runner;
  runner.failWhenHolding = "missing";
  const Wget wget(runner, " -q");
  // The failing download starts first and the succeeding one second, so a status attached to the
  // wrong id would show.
  const size_t first = wget.startDownloadInto("out/pictures", "http://h/missing.png");
  const size_t second = wget.startDownloadInto("out/pictures", "-O evil");
  EXPECT_EQ((std::vector<std::string>{"wget -Pout/pictures  -q 'http://h/missing.png'",
                                      "wget -Pout/pictures  -q -- '-O evil'"}),
            runner.commandLines);
  // Each wait hands over one ended command, so two starts need two waits; the ids tell which
  // download each result belongs to.
  const FinishedCommand one = wget.waitForDownload();
  const FinishedCommand other = wget.waitForDownload();
  EXPECT_EQ(first, one.id);
  EXPECT_EQ(4, one.status);
  EXPECT_EQ(second, other.id);
  EXPECT_EQ(0, other.status);
}

struct OverlapCase {
  const char* what;
  const char* arguments;
  bool mayOverlap;
};

TEST(WgetTest, DownloadsOverlapUnlessTheArgumentsShareAFileOrPickNames) {
  // Words without a leading dash, such as "agent", are skipped. A cluster counts if any of its
  // letters is listed, so "-qO" is caught by its O while "-nv" passes. A long option is cut at "="
  // and matched as a beginning: "output-d" begins "output-document", but "timeout" begins none of
  // the listed names.
  const OverlapCase cases[] = {
      {"no arguments", "", true},
      {"quiet, as without -v", " -q", true},
      {"timeouts and tries", "--timeout=10 --tries=2 -q", true},
      {"other harmless options", "-nv -c -N --no-check-certificate -U agent", true},
      {"one output document", "-O all.png -q", false},
      {"output document in a cluster", "-qO all.png", false},
      {"long output document", "--output-document=all.png", false},
      {"abbreviated long option", "--output-d=all.png", false},
      {"log file", "-o log.txt", false},
      {"log appended", "--append-output=log.txt", false},
      {"list of URLs", "-i list.txt", false},
      {"recursive", "-r -l1", false},
      {"names from the server", "--content-disposition", false},
      {"names after redirects", "--trust-server-names", false},
      {"extension adjusted", "-E", false},
      {"names folded to one case", "--restrict-file-names=lowercase", false},
      {"wgetrc commands", "-e robots=off", false},
  };
  for (const OverlapCase& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingRunner runner;
    // The answer comes from the arguments alone; the runner is there because the constructor needs
    // one.
    EXPECT_EQ(c.mayOverlap, Wget(runner, c.arguments).downloadsMayOverlap());
  }
}

}  // namespace
}  // namespace pagequilt
