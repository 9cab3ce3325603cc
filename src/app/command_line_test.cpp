#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace pagequilt {
namespace {

const char kHelpText[] =
    "pagequilt, a merge tool for html documents spread over multiple pages.\n"
    "Usage: pagequilt [OPTIONS]... [PATH|URL]...\n"
    "Options:\n"
    "-h, --help                 print this help.\n"
    "-p, --get-pictures         include pictures in output file (default is no)\n"
    "-a, --wget-arguments=ARGS  supply arguments for wget (see wget help or manpage)\n"
    "-v, --verbose              be verbose (wget messages, default is no)\n"
    "-o, --output-file=NAME     output filename (default is \"out.html\")\n";
const std::string kBookHelpText =
    std::string(kHelpText) +
    "-b, --book                 book mode: read pages as HTML, follow the page each one\n"
    "                           declares as next (rel=\"next\", accesskey, \"Next\" links),\n"
    "                           keep each page's content without navigation;\n"
    "                           downloads over one connection of its own, with wget\n"
    "                           when -a is given\n"
    "    --single-file          book mode with every picture and stylesheet embedded\n"
    "    --epub                 book mode written as an EPUB e-book (default \"out.epub\")\n"
    "    --title=TEXT, --author=NAME, --language=TAG\n"
    "                           the e-book's title, author and language (default: the\n"
    "                           manual's title, no author, the first page's language)\n"
    "    --timeout=SECONDS      the longest one download may take (default 600)\n"
    "-q, --quiet                book mode without the lines on standard output and\n"
    "                           the progress line on a terminal; errors are still shown\n";

const char kUsage[] = "Usage: pagequilt [OPTIONS]... [PATH|URL]...\n";

struct Parse {
  std::variant<CommandLine, int> result;
  std::string output;
};

Parse parse(std::vector<std::string> arguments, std::string invocation = "pagequilt") {
  std::vector<const char*> argv = {invocation.c_str()};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  std::ostringstream out;
  auto result = parseCommandLine(static_cast<int>(argv.size()), argv.data(), out);
  return {result, out.str()};
}

struct SettingsCase {
  std::vector<std::string> arguments;
  std::string outputFileName;
  std::string wgetArguments;
  bool verbose;
  bool getPictures;
  std::string startReference;
};

TEST(CommandLineTest, OptionsFillTheSettings) {
  const SettingsCase cases[] = {
      {{"p1.html"}, "out.html", " -q", false, false, "p1.html"},
      {{"-p", "p1.html"}, "out.html", " -q", false, true, "p1.html"},
      {{"--get-pictures", "p1.html"}, "out.html", " -q", false, true, "p1.html"},
      {{"-a--timeout=5", "u"}, "out.html", "--timeout=5 -q", false, false, "u"},
      {{"-a", "u"}, "out.html", " -q", false, false, "u"},
      {{"--wget-arguments=-t 1", "u"}, "out.html", "-t 1 -q", false, false, "u"},
      {{"--wget-arguments:-t", "u"}, "out.html", "-t -q", false, false, "u"},
      {{"--wget-argumentsX", "u"}, "out.html", " -q", false, false, "u"},
      {{"--wget-arguments", "u"}, "out.html", " -q", false, false, "u"},
      {{"--wget-argumentsXYZ", "u"}, "out.html", "YZ -q", false, false, "u"},
      {{"-v", "u"}, "out.html", "", true, false, "u"},
      {{"--verbose", "-a-t 2", "u"}, "out.html", "-t 2", true, false, "u"},
      {{"-omerged.html", "u"}, "merged.html", " -q", false, false, "u"},
      {{"-o", "merged.html", "u"}, "", " -q", false, false, "u"},
      {{"-o", "merged.html"}, "", " -q", false, false, "merged.html"},
      {{"--output-file=m.html", "u"}, "m.html", " -q", false, false, "u"},
      {{"--output-file", "u"}, "", " -q", false, false, "u"},
      {{"--output-filename=m.html", "u"}, "ame=m.html", " -q", false, false, "u"},
      {{"-oa.html", "-ob.html", "u"}, "b.html", " -q", false, false, "u"},
      {{"-px", "-vx", "-P", "--HELP", "-", "u"}, "out.html", " -q", false, false, "u"},
      {{"first", "", "second"}, "out.html", " -q", false, false, "second"},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    Parse parsed = parse(c.arguments);
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed.result));
    const CommandLine& commandLine = std::get<CommandLine>(parsed.result);
    EXPECT_EQ(c.outputFileName, commandLine.settings.outputFileName);
    EXPECT_EQ(c.wgetArguments, commandLine.settings.wgetArguments);
    EXPECT_EQ(c.verbose, commandLine.settings.verbose);
    EXPECT_EQ(c.getPictures, commandLine.settings.getPictures);
    EXPECT_EQ(c.startReference, commandLine.startReference);
    EXPECT_EQ("", parsed.output);
  }
}

// Book mode downloads with wget only when the user gave wget's arguments,
// even empty ones; -v alone adds nothing the user gave.
TEST(CommandLineTest, WgetArgumentsCountAsGivenWhateverTheirValue) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"-a--timeout=5", "u"}, true},
      {{"-a", "u"}, true},
      {{"--wget-arguments=-t 1", "u"}, true},
      {{"--wget-arguments", "u"}, true},
      {{"-b", "-v", "u"}, false},
      {{"--book", "-p", "-ox.html", "u"}, false},
      {{"u"}, false}};
  for (const auto& [arguments, given] : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    Parse parsed = parse(arguments);
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed.result));
    EXPECT_EQ(given, std::get<CommandLine>(parsed.result).settings.wgetArgumentsGiven);
  }
}

TEST(CommandLineTest, BookModeIsTurnedOnByItsOptionsAlone) {
  const std::pair<std::vector<std::string>, bool> cases[] = {{{"-b", "x.html"}, true},
                                                             {{"--book", "x.html"}, true},
                                                             {{"-bx", "x.html"}, false},
                                                             {{"--books", "x.html"}, false},
                                                             {{"x.html"}, false}};
  for (const auto& [arguments, book] : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    Parse parsed = parse(arguments);
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed.result));
    EXPECT_EQ(book, std::get<CommandLine>(parsed.result).settings.book);
  }
}

TEST(CommandLineTest, EpubImpliesBookAndPicturesAndNamesItsOwnFile) {
  const struct {
    std::vector<std::string> arguments;
    const char* outputFile;
  } cases[] = {{{"--epub", "x.html"}, "out.epub"},
               {{"--epub", "-omanual.epub", "x.html"}, "manual.epub"},
               {{"--output-file=out.html", "--epub", "x.html"}, "out.html"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    Parse parsed = parse(c.arguments);
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed.result));
    const RunSettings& settings = std::get<CommandLine>(parsed.result).settings;
    EXPECT_TRUE(settings.epub && settings.book && settings.getPictures);
    EXPECT_EQ(c.outputFile, settings.outputFileName);
  }
}

TEST(CommandLineTest, QuietIsAnOptionOfItsOwn) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"-q", "--book", "x.html"}, true},
      {{"--quiet", "--epub", "x.html"}, true},
      {{"-q", "x.html"}, true},
      {{"-qv", "--book", "x.html"}, false},
      {{"--quiet=yes", "--book", "x.html"}, false},
      {{"-a-q", "--book", "x.html"}, false},
      {{"--book", "x.html"}, false}};
  for (const auto& [arguments, quiet] : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    Parse parsed = parse(arguments);
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed.result));
    const CommandLine& commandLine = std::get<CommandLine>(parsed.result);
    EXPECT_EQ(quiet, commandLine.settings.quiet);
    EXPECT_EQ("x.html", commandLine.startReference);
  }
  // -q is the tool's own: wget is made quiet by -v's absence, as before.
  Parse verbose = parse({"-q", "-v", "-a-t 2", "--book", "x.html"});
  ASSERT_TRUE(std::holds_alternative<CommandLine>(verbose.result));
  EXPECT_EQ("-t 2", std::get<CommandLine>(verbose.result).settings.wgetArguments);
  Parse last = parse({"--book", "x.html", "-q"});
  ASSERT_TRUE(std::holds_alternative<int>(last.result)) << "the start page comes last";
  EXPECT_EQ(kUsage, last.output);
}

struct ExitCase {
  std::vector<std::string> arguments;
  int exitStatus;
  const char* output;
};

TEST(CommandLineTest, HelpAndUsageEndTheProgram) {
  const ExitCase cases[] = {
      {{}, 1, kUsage},
      {{"-h"}, 0, kHelpText},
      {{"--help"}, 0, kHelpText},
      {{"p1.html", "-h"}, 0, kHelpText},
      {{"-p", "--help", "-o"}, 0, kHelpText},
      {{"p1.html", "-p"}, 1, kUsage},
      {{"p1.html", "-ox.html"}, 1, kUsage},
      {{"-"}, 1, kUsage},
      {{"--book", "-h"}, 0, kBookHelpText.c_str()},
      {{"-h", "x.html", "-b"}, 0, kBookHelpText.c_str()},
      {{"--book", "x.html", "-b"}, 1, kUsage},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    Parse parsed = parse(c.arguments);
    ASSERT_TRUE(std::holds_alternative<int>(parsed.result));
    EXPECT_EQ(c.exitStatus, std::get<int>(parsed.result));
    EXPECT_EQ(c.output, parsed.output);
  }
}

TEST(CommandLineTest, TheDownloadTimeoutIsAWholeNumberOfSeconds) {
  const std::pair<std::vector<std::string>, long> given[] = {
      {{"--timeout=30", "u"}, 30},
      {{"--timeout=1", "--book", "u"}, 1},
      {{"--timeout=5", "--timeout=2147483647", "u"}, 2147483647},
  };
  for (const auto& [arguments, seconds] : given) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    Parse parsed = parse(arguments);
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed.result));
    const RunSettings& settings = std::get<CommandLine>(parsed.result).settings;
    ASSERT_TRUE(settings.downloadTimeout.has_value());
    EXPECT_EQ(seconds, settings.downloadTimeout->count());
  }
  Parse plain = parse({"--book", "u"});
  ASSERT_TRUE(std::holds_alternative<CommandLine>(plain.result));
  EXPECT_FALSE(std::get<CommandLine>(plain.result).settings.downloadTimeout.has_value());

  const char* refused[] = {
      "--timeout=0", "--timeout=-5", "--timeout=abc",        "--timeout=5s", "--timeout= 5",
      "--timeout=",  "--timeout",    "--timeout=2147483648", "--timeouts=5"};
  for (const char* option : refused) {
    SCOPED_TRACE(option);
    Parse parsed = parse({"--book", option, "u"});
    ASSERT_TRUE(std::holds_alternative<int>(parsed.result));
    EXPECT_EQ(1, std::get<int>(parsed.result));
    EXPECT_EQ(kUsage, parsed.output);
  }
}

TEST(CommandLineTest, UsageNamesTheProgramAfterItsLastSeparator) {
  EXPECT_EQ("Usage: pagequilt [OPTIONS]... [PATH|URL]...", usageLine("./build/pagequilt"));
  EXPECT_EQ("Usage: pagequilt.exe [OPTIONS]... [PATH|URL]...", usageLine("pagequilt.exe"));
  EXPECT_EQ("Usage:  [OPTIONS]... [PATH|URL]...", usageLine("dir/"));
  EXPECT_EQ("Usage: a\\b [OPTIONS]... [PATH|URL]...", usageLine("/x/a\\b"));
}

}  // namespace
}  // namespace pagequilt
