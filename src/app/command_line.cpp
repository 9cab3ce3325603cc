/*
 * Turns argv into a CommandLine, or into an exit status once help, version, usage or an error has
 * been printed. The arguments that start with "-" go through applyOption, which fills the settings
 * and passes over what it does not know. When an argument asks for book mode,
 * bookCommandLineProblem then reads the same arguments a second time, strictly and without
 * touching the settings, and words the first problem it meets. An option of book mode therefore
 * has to be known to both passes. What depends on several options together, such as the default
 * output name, is settled last.
 */
#include "app/command_line.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "app/console.h"
#include "core/constants.h"
#include "core/uri.h"
#include "core/url.h"
#include "core/version.h"
#include "fetch/http_client.h"

namespace pagequilt {
namespace {

// These names are matched as prefixes, and their length gives the place where the value starts.
// None of them is the beginning of another, so the order of the prefix tests in applyOption does
// not matter; a new name has to keep to that or be tested with care.
constexpr std::string_view kWgetArgumentsShort = "-a";
constexpr std::string_view kWgetArgumentsLong = "--wget-arguments";
constexpr std::string_view kOutputFileShort = "-o";
constexpr std::string_view kOutputFileLong = "--output-file";
constexpr std::string_view kTimeoutLong = "--timeout";
constexpr std::string_view kPaperLong = "--paper";
constexpr std::string_view kTitleLong = "--title";
constexpr std::string_view kAuthorLong = "--author";
constexpr std::string_view kLanguageLong = "--language";

// The value of an option starts at `position` of its argument; an argument
// that ends there gives "".
std::string valueFrom(const std::string& argument, std::size_t position) {
  // longOptionValue can ask for a position one past the end: "--title" has 7 characters and the
  // position is 8. There substr would throw std::out_of_range, so the bound is checked first.
  return position < argument.size() ? argument.substr(position) : std::string();
}

// A short option's value follows its name at once: "-a--timeout=5".
std::string shortOptionValue(const std::string& argument, std::string_view name) {
  // The argument after this one is not looked at, so "-o" followed by "merged.html" gives an empty
  // name.
  return valueFrom(argument, name.size());
}

// A long option's value starts one character after its name, whatever that
// character is: "--output-file=NAME", but also "--output-file:NAME".
std::string longOptionValue(const std::string& argument, std::string_view name) {
  // "--wget-argumentsXYZ" gives "YZ", since the X stands where the "=" would.
  return valueFrom(argument, name.size() + 1);
}

// kHelp ends the scan at once, while kBadValue is only remembered, so that a help option further
// on still gets its turn.
enum class Scan { kGoOn, kHelp, kBadValue };

// A whole number of seconds, at least one; nothing for any other text.
std::optional<std::chrono::seconds> positiveSeconds(const std::string& text) {
  int seconds = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, seconds);
  // from_chars skips no leading space and stops at the first character that is no digit. Thus " 5"
  // and "" fail with an error, "5s" leaves stop before the end, a number too large for int is an
  // error, and "0" and "-5" parse but fall below 1.
  if (error != std::errc() || stop != end || seconds < 1) return std::nullopt;
  return std::chrono::seconds(seconds);
}

// Flags are compared whole and options with a value by prefix. A repeated option overwrites its
// earlier value, so of "-oa.html -ob.html" the second name stays.
Scan applyOption(const std::string& argument, RunSettings& settings) {
  if (argument == "-h" || argument == "--help") return Scan::kHelp;
  if (argument == "-p" || argument == "--get-pictures") {
    settings.getPictures = true;
  } else if (argument.starts_with(kWgetArgumentsShort)) {
    settings.wgetArguments = shortOptionValue(argument, kWgetArgumentsShort);
    // Kept apart from the value, because "-a" alone gives an empty string and parseCommandLine may
    // append " -q" later; the text alone could not tell whether the user gave the option.
    settings.wgetArgumentsGiven = true;
  } else if (argument.starts_with(kWgetArgumentsLong)) {
    settings.wgetArguments = longOptionValue(argument, kWgetArgumentsLong);
    settings.wgetArgumentsGiven = true;
  } else if (argument == "-b" || argument == "--book") {
    settings.book = true;
  } else if (argument == "--single-file") {
    // No option turns these settings off again, so it makes no difference whether "-p" or "--book"
    // stands before or after.
    settings.book = settings.getPictures = settings.singleFile = true;
  } else if (argument == "--epub") {
    settings.book = settings.getPictures = settings.epub = true;
  } else if (argument == "--whole") {
    settings.whole = true;
  } else if (argument == "--pdf") {
    settings.book = settings.getPictures = settings.pdf = true;
  } else if (argument.starts_with(kPaperLong)) {
    const std::string paper = longOptionValue(argument, kPaperLong);
    if (paper != "a4" && paper != "letter") return Scan::kBadValue;
    // Assigned both ways, so "--paper=a4" after "--paper=letter" goes back to A4.
    settings.letterPaper = paper == "letter";
  } else if (argument == "-v" || argument == "--verbose") {
    settings.verbose = true;
  } else if (argument == "-q" || argument == "--quiet") {
    settings.quiet = true;
  } else if (argument == "--list") {
    settings.book = settings.list = true;
  } else if (argument.starts_with(kOutputFileShort)) {
    settings.outputFileName = shortOptionValue(argument, kOutputFileShort);
  } else if (argument.starts_with(kOutputFileLong)) {
    settings.outputFileName = longOptionValue(argument, kOutputFileLong);
  } else if (argument.starts_with(kTimeoutLong)) {
    // A value that does not parse leaves the optional empty, which is the test on the next line;
    // without the option it stays empty too.
    settings.downloadTimeout = positiveSeconds(longOptionValue(argument, kTimeoutLong));
    if (!settings.downloadTimeout) return Scan::kBadValue;
  } else if (argument.starts_with(kTitleLong)) {
    settings.bookTitle = longOptionValue(argument, kTitleLong);
  } else if (argument.starts_with(kAuthorLong)) {
    settings.bookAuthor = longOptionValue(argument, kAuthorLong);
  } else if (argument.starts_with(kLanguageLong)) {
    settings.bookLanguage = longOptionValue(argument, kLanguageLong);
  }
  // An argument that matched nothing, such as "-px", also ends here and is ignored. Only book mode
  // reports it, through bookOptionProblem.
  return Scan::kGoOn;
}

void printUsage(std::ostream& out, const std::string& usage) { out << usage << std::endl; }

// The tests compare this output character for character with kHelpText, so a change of wording or
// spacing has to be made there as well.
void printHelp(std::ostream& out, const std::string& usage) {
  out << "pagequilt, a merge tool for html documents spread over multiple pages." << std::endl;
  out << usage << std::endl;
  out << "Options:" << std::endl;
  out << "-h, --help                 print this help." << std::endl;
  out << "-p, --get-pictures         include pictures in output file (default is no)" << std::endl;
  out << "-a, --wget-arguments=ARGS  supply arguments for wget (see wget help or manpage)"
      << std::endl;
  out << "-v, --verbose              be verbose (wget messages, default is no)" << std::endl;
  out << "-o, --output-file=NAME     output filename (default is \"out.html\")" << std::endl;
  out << "    --book                 one navigable book of any manual (--book -h tells more)"
      << std::endl;
}

// Whole arguments are compared, so "-bx" and "--books" leave the default mode on. Every option
// that sets settings.book in applyOption has to be listed here, or its command line would escape
// the strict check. "--version" sets nothing there but is listed for the version branch of
// parseCommandLine.
bool asksForBookMode(const std::vector<std::string>& arguments) {
  return std::any_of(arguments.begin(), arguments.end(), [](const std::string& a) {
    return a == "-b" || a == "--book" || a == "--single-file" || a == "--epub" || a == "--pdf" ||
           a == "--list" || a == "--version";
  });
}

// The default help text stays as it is; book mode's lines follow it when
// the help is asked for together with --book.
void printBookHelp(std::ostream& out) {
  out << "-b, --book                 book mode: read pages as HTML, follow the page each one"
      << std::endl;
  out << "                           declares as next (rel=\"next\", accesskey, \"Next\" links),"
      << std::endl;
  out << "                           keep each page's content without navigation;" << std::endl;
  out << "                           downloads over one connection of its own, with wget"
      << std::endl;
  out << "                           when -a is given" << std::endl;
  out << "    --single-file          book mode with every picture and stylesheet embedded"
      << std::endl;
  out << "    --epub                 book mode written as an EPUB e-book (default \"out.epub\")"
      << std::endl;
  out << "    --title=TEXT, --author=NAME, --language=TAG" << std::endl;
  out << "                           the e-book's title, author and language (default: the"
      << std::endl;
  out << "                           manual's title, no author, the first page's language)"
      << std::endl;
  out << "    --whole                book mode started at a part of a manual: go on beyond"
      << std::endl;
  out << "                           the pages its contents lists" << std::endl;
  out << "    --pdf                  book mode printed into a PDF by headless Chromium, with"
      << std::endl;
  out << "                           bookmarks and page numbers (default \"out.pdf\")" << std::endl;
  out << "    --paper=a4|letter      the PDF's paper size (default a4)" << std::endl;
  out << "    --timeout=SECONDS      the longest one download, or the printing of the PDF,"
      << std::endl;
  // The number is taken from the constant, so the help follows a change of it; kBookHelpText
  // expects 600 here.
  out << "                           may take (default "
      << std::chrono::seconds(kDownloadDeadline).count() << ")" << std::endl;
  out << "-q, --quiet                book mode without the lines on standard output and"
      << std::endl;
  out << "                           the progress line on a terminal; errors are still shown"
      << std::endl;
  out << "    --list                 print the reading order, a page a line with its title"
      << std::endl;
  out << "                           in the contents, and write no book" << std::endl;
  out << "    --version              print the version" << std::endl;
  out << "In book mode every option comes before the start page (a path, a file:// or an"
      << std::endl;
  out << "http(s):// URL), each in an argument of its own." << std::endl;
}

// Book mode's options that take no value, and the letters of the short ones.
constexpr std::string_view kBookFlags[] = {
    "-h", "--help",  "-p",     "--get-pictures", "-b",     "--book", "-v",        "--verbose",
    "-q", "--quiet", "--list", "--single-file",  "--epub", "--pdf",  "--version", "--whole"};
// Holds the letter of each two-character entry of kBookFlags. A new short flag goes into both:
// isBookFlag accepts it alone, splitShortFlags recognises it in a cluster.
constexpr std::string_view kShortFlagLetters = "bhpqv";

bool isBookFlag(const std::string& argument) {
  return std::find(std::begin(kBookFlags), std::end(kBookFlags), argument) != std::end(kBookFlags);
}

// "-bp" as "-b -p", when every letter is a short option without a value.
std::optional<std::string> splitShortFlags(const std::string& argument) {
  // The length test comes first and makes argument[1] valid. Two characters leave nothing to
  // split, and a second "-" marks a long option.
  if (argument.size() < 3 || argument[1] == '-') return std::nullopt;
  std::string split;
  for (char letter : std::string_view(argument).substr(1)) {
    // One foreign letter gives up the whole split, so "-px" is reported as an unknown option and
    // not as a cluster.
    if (kShortFlagLetters.find(letter) == std::string_view::npos) return std::nullopt;
    split += (split.empty() ? "-" : " -") + std::string(1, letter);
  }
  return split;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// What is wrong with an option as book mode reads it; nothing when it is
// one of its options, written as it takes it.
std::optional<std::string> bookOptionProblem(const std::string& argument) {
  // "-a" may stand without a value, and so may "--wget-arguments", but after the long name only
  // "=" is taken here, where applyOption takes any character.
  if (isBookFlag(argument) || argument.starts_with(kWgetArgumentsShort) ||
      argument == kWgetArgumentsLong ||
      argument.starts_with(std::string(kWgetArgumentsLong) + "=")) {
    return std::nullopt;
  }
  // The bare name has to be tested before the prefix, which would match it too and accept it
  // without a file name.
  if (argument == kOutputFileShort) return "-o needs a file name (-oNAME)";
  if (argument.starts_with(kOutputFileShort)) return std::nullopt;
  if (argument == kOutputFileLong || argument == std::string(kOutputFileLong) + "=") {
    return "--output-file needs a file name (--output-file=NAME)";
  }
  if (argument.starts_with(std::string(kOutputFileLong) + "=")) return std::nullopt;
  if (argument == kPaperLong || argument == std::string(kPaperLong) + "=") {
    return "--paper needs a paper size (--paper=a4 or --paper=letter)";
  }
  if (argument.starts_with(std::string(kPaperLong) + "=")) {
    const std::string value = longOptionValue(argument, kPaperLong);
    if (value == "a4" || value == "letter") return std::nullopt;
    return "--paper takes a4 or letter, not " + quoted(value);
  }
  if (argument == kTimeoutLong) return "--timeout needs a number of seconds (--timeout=SECONDS)";
  if (argument.starts_with(std::string(kTimeoutLong) + "=")) {
    const std::string value = longOptionValue(argument, kTimeoutLong);
    // The same parser as in applyOption, so the two passes agree on which values are refused and
    // book mode need not look at badValue.
    if (positiveSeconds(value)) return std::nullopt;
    return "--timeout takes a whole number of seconds, at least 1, not " + quoted(value);
  }
  // The three options share one rule: "=" and a value that is not empty. Any text passes as the
  // value.
  for (const auto& [name, wanted] : {std::pair{kTitleLong, "a title (--title=TEXT)"},
                                     std::pair{kAuthorLong, "a name (--author=NAME)"},
                                     std::pair{kLanguageLong, "a language tag (--language=TAG)"}}) {
    if (argument == name || argument == std::string(name) + "=") {
      return std::string(name) + " needs " + wanted;
    }
    if (argument.starts_with(std::string(name) + "=")) return std::nullopt;
  }
  // Reached only by arguments that no rule above took, so "-ob" stays an output name while "-bp"
  // gets the hint "-b -p".
  if (std::optional<std::string> split = splitShortFlags(argument)) {
    return "cannot read " + quoted(argument) + ": give short options one by one (" + *split + ")";
  }
  return "unknown option " + quoted(argument);
}

// What is wrong with the start page of a book; nothing when it can be tried.
std::optional<std::string> startPageProblem(const std::string& start) {
  if (start.empty()) return "the start page is an empty argument";
  if (!isFileUri(start)) return std::nullopt;
  const std::optional<std::string> host = splitUri(start).authority;
  if (host && !host->empty() && *host != "localhost") {
    return quoted(start) + " names a file on another host";
  }
  return std::nullopt;
}

// What is wrong with a book-mode command line: its options, then one start
// page, last; nothing when it is right.
std::optional<std::string> bookCommandLineProblem(const std::vector<std::string>& arguments) {
  std::optional<std::string> start;
  for (const std::string& argument : arguments) {
    // An empty argument has no leading "-" and so counts as the start page; startPageProblem
    // reports it afterwards.
    if (!argument.starts_with("-")) {
      if (start) return "one start page, not two: " + quoted(*start) + " and " + quoted(argument);
      start = argument;
      continue;
    }
    // Asked before the position is judged, so an unknown option after the start page is called
    // unknown, not misplaced.
    if (std::optional<std::string> problem = bookOptionProblem(argument)) return problem;
    if (start)
      return "the option " + quoted(argument) + " follows the start page; options come first";
  }
  if (!start) return "no start page";
  return startPageProblem(*start);
}

}  // namespace

std::string usageLine(const std::string& invocationName) {
  return "Usage: " + std::string(lastSegment(invocationName, kPathSeparator)) +
         " [OPTIONS]... [PATH|URL]...";
}

std::variant<CommandLine, int> parseCommandLine(int argc, const char* const* argv,
                                                std::ostream& out, std::ostream& err) {
  // argc may be 0 and argv[0] null; the usage line then carries an empty program name.
  const std::string usage = usageLine(argc > 0 && argv[0] ? argv[0] : "");
  // Leaving here guarantees at least one argument, which the calls of arguments.back() below rely
  // on.
  if (argc <= 1) {
    printUsage(out, usage);
    return 1;
  }
  std::vector<std::string> arguments(argv + 1, argv + argc);
  CommandLine commandLine;
  bool badValue = false;
  // Decided over all arguments before the scan, so that "-h x.html -b" prints book mode's help
  // although the scan stops at "-h".
  const bool book = asksForBookMode(arguments);
  for (const std::string& argument : arguments) {
    if (!argument.starts_with("-")) continue;
    const Scan scan = applyOption(argument, commandLine.settings);
    if (scan == Scan::kHelp) {
      printHelp(out, usage);
      if (book) printBookHelp(out);
      return 0;
    }
    badValue = badValue || scan == Scan::kBadValue;
  }
  // Stands before the strict check, so "--version" needs no start page and wins over an unknown
  // option; a help option has already returned by now.
  if (book && std::find(arguments.begin(), arguments.end(), "--version") != arguments.end()) {
    out << "pagequilt " << toolVersion() << std::endl;
    return 0;
  }
  if (book) {
    if (std::optional<std::string> problem = bookCommandLineProblem(arguments)) {
      err << "pagequilt: " << inertText(*problem) << "\n" << usage << std::endl;
      return 1;
    }
  } else if (badValue || arguments.back().starts_with("-")) {
    // The default mode has no start reference when the last argument is an option. It prints to
    // out, where book mode's errors go to err.
    printUsage(out, usage);
    return 1;
  }
  // Waits until the scan is over, since "-v" may follow "-a" and a later "-a" would overwrite the
  // addition. The leading space separates it from the user's text: "-t 1" becomes "-t 1 -q".
  if (!commandLine.settings.verbose) commandLine.settings.wgetArguments += " -q";
  // Looks at the arguments and not at the resulting name, so that "--output-file=out.html --epub"
  // keeps "out.html" although that is also the default.
  const bool outputNamed = std::any_of(arguments.begin(), arguments.end(), [](const auto& a) {
    return a.starts_with(kOutputFileShort) || a.starts_with(kOutputFileLong);
  });
  if (commandLine.settings.epub && !outputNamed) {
    commandLine.settings.outputFileName = kDefaultEpubFile;
  }
  if (commandLine.settings.pdf && !outputNamed) {
    commandLine.settings.outputFileName = kDefaultPdfFile;
  }
  // In book mode the check has shown that the last argument is the one start page. In the default
  // mode, earlier arguments without "-" are dropped: "first second" starts at "second".
  commandLine.startReference = arguments.back();
  return commandLine;
}

}  // namespace pagequilt
