/*
 * Checks parseCommandLine and usageLine against tables of argument lists. Apart from the usage
 * line's test, the rows go through parse, which builds an argv, captures both streams and returns
 * them with the result. A test first asserts which alternative the variant holds, then compares
 * settings and start reference, or the exit status and the printed text. Help, usage and error
 * texts are compared in full, so rewording them in the parser means changing them here too.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "core/version.h"

namespace pagequilt {
namespace {

// The usage line inside this text carries the program name that parse passes by default,
// "pagequilt".
const char kHelpText[] =
    "pagequilt, a merge tool for html documents spread over multiple pages.\n"
    "Usage: pagequilt [OPTIONS]... [PATH|URL]...\n"
    "Options:\n"
    "-h, --help                 print this help.\n"
    "-p, --get-pictures         include pictures in output file (default is no)\n"
    "-a, --wget-arguments=ARGS  supply arguments for wget (see wget help or manpage)\n"
    "-v, --verbose              be verbose (wget messages, default is no)\n"
    "-o, --output-file=NAME     output filename (default is \"out.html\")\n"
    "    --book                 one navigable book of any manual (--book -h tells more)\n";
// Built on kHelpText because book mode's lines are printed after the default help, which has to
// stay the same in both modes. It is a std::string at namespace scope, so the c_str() pointers
// that the exit cases take from it stay valid while the tests run.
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
    "    --whole                book mode started at a part of a manual: go on beyond\n"
    "                           the pages its contents lists\n"
    "    --pdf                  book mode printed into a PDF by headless Chromium, with\n"
    "                           bookmarks and page numbers (default \"out.pdf\")\n"
    "    --paper=a4|letter      the PDF's paper size (default a4)\n"
    "    --timeout=SECONDS      the longest one download, or the printing of the PDF,\n"
    "                           may take (default 600)\n"
    "-q, --quiet                book mode without the lines on standard output and\n"
    "                           the progress line on a terminal; errors are still shown\n"
    "    --list                 print the reading order, a page a line with its title\n"
    "                           in the contents, and write no book\n"
    "    --version              print the version\n"
    "In book mode every option comes before the start page (a path, a file:// or an\n"
    "http(s):// URL), each in an argument of its own.\n";

// Ends with a newline, unlike the result of usageLine, because it is compared with what was
// printed. It serves for both streams: the default mode prints it on out, book mode at the end of
// err.
const char kUsage[] = "Usage: pagequilt [OPTIONS]... [PATH|URL]...\n";

// Keeps the two streams apart, since which one a message goes to is part of what the tests check.
struct Parse {
  std::variant<CommandLine, int> result;
  std::string output;
  std::string error;
};

// An empty list gives an argc of 1, the call without arguments.
Parse parse(std::vector<std::string> arguments, std::string invocation = "pagequilt") {
  // The pointers borrow from the two parameters, which are copies owned by this call and outlive
  // the parsing. No null pointer closes the array; the parser goes by argc alone.
  std::vector<const char*> argv = {invocation.c_str()};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  std::ostringstream out;
  std::ostringstream err;
  auto result = parseCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
  return {result, out.str(), err.str()};
}

// The rows fill the fields by position, and verbose comes before getPictures: two bools that could
// be swapped without a compiler error.
struct SettingsCase {
  std::vector<std::string> arguments;
  std::string outputFileName;
  std::string wgetArguments;
  bool verbose;
  bool getPictures;
  std::string startReference;
};

// All rows are in the default mode, which passes over what it does not know: "-px", "-P" and "-"
// change nothing. Without "-v" the expected wget arguments end in " -q", even when the user gave
// none.
TEST(CommandLineTest, OptionsFillTheSettings) {
  // Two rows show how the value is cut. "--output-file" has 13 characters, so in
  // "--output-filename=m.html" the "n" is skipped as the separator and "ame=m.html" remains. "-o"
  // followed by "merged.html" names an empty file, and "merged.html" is then an ordinary argument:
  // dropped before "u", the start reference when it is last.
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
    // Names the row in each failure message, as all rows share the same checks.
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    Parse parsed = parse(c.arguments);
    // Has to be an ASSERT: std::get would throw std::bad_variant_access if the parser had returned
    // an exit status.
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed.result));
    const CommandLine& commandLine = std::get<CommandLine>(parsed.result);
    EXPECT_EQ(c.outputFileName, commandLine.settings.outputFileName);
    EXPECT_EQ(c.wgetArguments, commandLine.settings.wgetArguments);
    EXPECT_EQ(c.verbose, commandLine.settings.verbose);
    EXPECT_EQ(c.getPictures, commandLine.settings.getPictures);
    EXPECT_EQ(c.startReference, commandLine.startReference);
    // A command line that is accepted prints nothing.
    EXPECT_EQ("", parsed.output);
  }
}

// Book mode downloads with wget only when the user gave wget's arguments,
// even empty ones; -v alone adds nothing the user gave.
TEST(CommandLineTest, WgetArgumentsCountAsGivenWhateverTheirValue) {
  // The empty "-a" and the bare "--wget-arguments" are the telling rows: their value is "", yet
  // they count as given. In the last three rows nothing was given, even where "-v" or other
  // options stand.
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

// "-bx" and "--books" have to parse and leave book mode off. Were they taken for book options, the
// strict check would refuse them and the ASSERT would fail.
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

// The last row matters most: a name equal to the ordinary default was still given by the user, so
// "out.epub" must not replace it. That the option stands before "--epub" shows that the order is
// free.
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

// Covers the default name "out.pdf", a name of the user's own, and the paper size on either side
// of "--pdf"; without "--paper" the size is A4.
TEST(CommandLineTest, PdfImpliesBookAndPicturesAndTakesAPaperSize) {
  const struct {
    std::vector<std::string> arguments;
    const char* outputFile;
    bool letter;
  } cases[] = {{{"--pdf", "x.html"}, "out.pdf", false},
               {{"--pdf", "-omanual.pdf", "x.html"}, "manual.pdf", false},
               {{"--pdf", "--paper=letter", "x.html"}, "out.pdf", true},
               {{"--paper=a4", "--pdf", "x.html"}, "out.pdf", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    Parse parsed = parse(c.arguments);
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed.result));
    const RunSettings& settings = std::get<CommandLine>(parsed.result).settings;
    EXPECT_TRUE(settings.pdf && settings.book && settings.getPictures);
    EXPECT_EQ(c.outputFile, settings.outputFileName);
    EXPECT_EQ(c.letter, settings.letterPaper);
  }
}

TEST(CommandLineTest, QuietIsAnOptionOfItsOwn) {
  // "-q" is stored in the default mode too, as the third row shows. "-qv" and "--quiet=yes" are no
  // exact match and are ignored there, and in "-a-q" the "-q" is the value of "-a".
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"-q", "--book", "x.html"}, true}, {{"--quiet", "--epub", "x.html"}, true},
      {{"-q", "x.html"}, true},           {{"-qv", "x.html"}, false},
      {{"--quiet=yes", "x.html"}, false}, {{"-a-q", "--book", "x.html"}, false},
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
}

// The text is what has to appear on standard output, followed by nothing else.
struct ExitCase {
  std::vector<std::string> arguments;
  int exitStatus;
  const char* output;
};

TEST(CommandLineTest, HelpAndUsageEndTheProgram) {
  // Help wins wherever it stands, even before an "-o" that ends the line without a name. Without
  // it, a line that ends in an option has no start reference and gives the usage line with status
  // 1; a single "-" counts as an option here. "-b" after "-h" still selects the longer help.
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
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    Parse parsed = parse(c.arguments);
    ASSERT_TRUE(std::holds_alternative<int>(parsed.result));
    EXPECT_EQ(c.exitStatus, std::get<int>(parsed.result));
    // One side is a std::string, so the characters are compared and not the pointers.
    EXPECT_EQ(c.output, parsed.output);
  }
}

// Checks accepted values, the option left out, and refused values in both modes.
TEST(CommandLineTest, TheDownloadTimeoutIsAWholeNumberOfSeconds) {
  // The last row does two things: the later option replaces the earlier one, and its value is the
  // largest that a 32-bit int holds.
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
  // Empty, not zero, is how the settings say that no timeout was given.
  EXPECT_FALSE(std::get<CommandLine>(plain.result).settings.downloadTimeout.has_value());

  // Each of these fails in its own way: below 1, no digits, text after the digits, a leading
  // space, no value, or one more than a 32-bit int holds. "--timeouts=5" still matches the prefix;
  // the "s" is skipped and "=5" is left, which is no number.
  const char* refused[] = {
      "--timeout=0", "--timeout=-5", "--timeout=abc",        "--timeout=5s", "--timeout= 5",
      "--timeout=",  "--timeout",    "--timeout=2147483648", "--timeouts=5"};
  for (const char* option : refused) {
    SCOPED_TRACE(option);
    Parse parsed = parse({option, "u"});
    ASSERT_TRUE(std::holds_alternative<int>(parsed.result));
    EXPECT_EQ(1, std::get<int>(parsed.result));
    // The default mode gives no reason for the refusal, only the usage line on standard output.
    EXPECT_EQ(kUsage, parsed.output) << "the default mode's rule";
    Parse book = parse({"--book", option, "u"});
    ASSERT_TRUE(std::holds_alternative<int>(book.result));
    EXPECT_EQ(1, std::get<int>(book.result));
    EXPECT_EQ("", book.output);
    // Only the start and the end are compared, because the message between them differs:
    // "--timeouts=5" is an unknown option in book mode, "--timeout=5s" a wrong value.
    EXPECT_TRUE(book.error.starts_with("pagequilt: ")) << book.error;
    EXPECT_TRUE(book.error.ends_with(kUsage)) << book.error;
  }
}

// Book mode reads its command line whole and says what it cannot read, on
// standard error, before the usage line.
TEST(CommandLineTest, BookModeSaysWhichOptionItCannotRead) {
  // Only the first problem in the order of the arguments is reported, so each row has one expected
  // message. The "-bp" row expects the split "-b -p", while "-px" is merely unknown because x is
  // no flag letter. In the last row an escape character in the argument has to come out as the
  // four visible characters \x1b, so that it does not reach the terminal as a control sequence.
  const struct {
    std::vector<std::string> arguments;
    const char* problem;
  } cases[] = {
      {{"--book", "--bogus", "x.html"}, "unknown option \"--bogus\""},
      {{"--bogus", "--book", "x.html"}, "unknown option \"--bogus\""},
      {{"--book", "-bp", "x.html"}, "cannot read \"-bp\": give short options one by one (-b -p)"},
      {{"-qv", "--book", "x.html"}, "cannot read \"-qv\": give short options one by one (-q -v)"},
      {{"--book", "-px", "x.html"}, "unknown option \"-px\""},
      {{"--book", "-", "x.html"}, "unknown option \"-\""},
      {{"--quiet=yes", "--book", "x.html"}, "unknown option \"--quiet=yes\""},
      {{"--epub", "--wget-argumentsX", "x.html"}, "unknown option \"--wget-argumentsX\""},
      {{"--book", "--output-file:x", "u"}, "unknown option \"--output-file:x\""},
      {{"--book", "-o", "x.html"}, "-o needs a file name (-oNAME)"},
      {{"--book", "--output-file", "u"}, "--output-file needs a file name (--output-file=NAME)"},
      {{"--book", "--output-file=", "u"}, "--output-file needs a file name (--output-file=NAME)"},
      {{"--book", "--timeout=abc", "u"},
       "--timeout takes a whole number of seconds, at least 1, not \"abc\""},
      {{"--book", "--timeout", "u"}, "--timeout needs a number of seconds (--timeout=SECONDS)"},
      {{"--pdf", "--paper=A5", "u"}, "--paper takes a4 or letter, not \"A5\""},
      {{"--pdf", "--paper=", "u"}, "--paper needs a paper size (--paper=a4 or --paper=letter)"},
      {{"--pdf", "--paper", "u"}, "--paper needs a paper size (--paper=a4 or --paper=letter)"},
      {{"--epub", "--title", "u"}, "--title needs a title (--title=TEXT)"},
      {{"--epub", "--author=", "u"}, "--author needs a name (--author=NAME)"},
      {{"--epub", "--language", "u"}, "--language needs a language tag (--language=TAG)"},
      {{"--book", "x.html", "-q"}, "the option \"-q\" follows the start page; options come first"},
      {{"x.html", "--book"}, "the option \"--book\" follows the start page; options come first"},
      {{"--book", "a.html", "b.html"}, "one start page, not two: \"a.html\" and \"b.html\""},
      {{"--book"}, "no start page"},
      {{"--list", "-p"}, "no start page"},
      {{"--book", ""}, "the start page is an empty argument"},
      {{"--book", "file://host/m/index.html"},
       "\"file://host/m/index.html\" names a file on another host"},
      {{"--book", "--b\x1b[2Jogus", "x.html"}, "unknown option \"--b\\x1b[2Jogus\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    Parse parsed = parse(c.arguments);
    ASSERT_TRUE(std::holds_alternative<int>(parsed.result));
    EXPECT_EQ(1, std::get<int>(parsed.result));
    // Standard output stays empty, so a caller that reads it gets no error text mixed in.
    EXPECT_EQ("", parsed.output);
    // Compares the whole message: the program's prefix, the problem, then the usage line on a line
    // of its own.
    EXPECT_EQ("pagequilt: " + std::string(c.problem) + "\n" + kUsage, parsed.error);
  }
}

// The counterpart of the refusals: each spelling that the strict check should let through, among
// them "-a" without a value, repeated options, and values with spaces inside one argument. The
// file URIs show that both an empty host and "localhost" pass.
TEST(CommandLineTest, BookModeTakesEachOfItsOptionsAsWritten) {
  const std::vector<std::string> accepted[] = {
      {"-b", "-p", "-v", "-q", "x.html"},
      {"--book", "--get-pictures", "--verbose", "--quiet", "x.html"},
      {"--single-file", "-a", "-a-t 2", "--wget-arguments", "--wget-arguments=-t 1", "x.html"},
      {"--epub", "-omanual.epub", "--output-file=m.epub", "--timeout=5", "x.html"},
      {"--pdf", "--paper=letter", "--paper=a4", "x.html"},
      {"--epub", "--title=A Book", "--author=Some One", "--language=de_DE", "x.html"},
      {"--list", "file:///m/index.html"},
      {"--book", "file://localhost/m/index.html"},
  };
  for (const auto& arguments : accepted) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    Parse parsed = parse(arguments);
    // Prints the parser's own complaint on failure, which names the option that was refused.
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed.result)) << parsed.error;
    EXPECT_EQ(arguments.back(), std::get<CommandLine>(parsed.result).startReference);
    // Joined so that one check covers both streams.
    EXPECT_EQ("", parsed.output + parsed.error);
  }
  Parse list = parse({"--list", "x.html"});
  ASSERT_TRUE(std::holds_alternative<CommandLine>(list.result));
  // "--list" alone has to turn book mode on as well, without "--book" beside it.
  EXPECT_TRUE(std::get<CommandLine>(list.result).settings.list);
  EXPECT_TRUE(std::get<CommandLine>(list.result).settings.book);
}

TEST(CommandLineTest, VersionPrintsTheProjectsVersion) {
  const std::string version = "pagequilt " + std::string(toolVersion()) + "\n";
  // Ties the test to a version that begins with "0."; it has to change when the major version
  // does.
  EXPECT_TRUE(version.starts_with("pagequilt 0.")) << version;
  // None of these is a complete command line for a book. They pass because the version is printed
  // before the strict check, so neither the missing start page nor "--bogus" matters.
  const std::vector<std::string> asked[] = {
      {"--version"}, {"--book", "--version"}, {"--version", "x.html"}, {"--version", "--bogus"}};
  for (const auto& arguments : asked) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    Parse parsed = parse(arguments);
    ASSERT_TRUE(std::holds_alternative<int>(parsed.result));
    EXPECT_EQ(0, std::get<int>(parsed.result));
    EXPECT_EQ(version, parsed.output);
    EXPECT_EQ("", parsed.error);
  }
}

// A path that ends in the separator leaves an empty name, hence the two spaces after "Usage:". A
// backslash is expected to stay part of the name, so the expectations hold where kPathSeparator is
// "/".
TEST(CommandLineTest, UsageNamesTheProgramAfterItsLastSeparator) {
  EXPECT_EQ("Usage: pagequilt [OPTIONS]... [PATH|URL]...", usageLine("./build/pagequilt"));
  EXPECT_EQ("Usage: pagequilt.exe [OPTIONS]... [PATH|URL]...", usageLine("pagequilt.exe"));
  EXPECT_EQ("Usage:  [OPTIONS]... [PATH|URL]...", usageLine("dir/"));
  EXPECT_EQ("Usage: a\\b [OPTIONS]... [PATH|URL]...", usageLine("/x/a\\b"));
}

}  // namespace
}  // namespace pagequilt
