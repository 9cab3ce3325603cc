// Headless Chromium, the engine that prints the book: where it is, how it
// is started and how long it may take. It runs as a child of its own
// (core/interruption ends it with the run), on the finished copy of the
// book, with a profile directory of its own and no way out to the network:
// its background services are off and every connection it would make goes
// to a proxy address where nothing listens, loopback included; the copy's
// own content security policy (print_style) allows nothing but what it
// embeds. A stall past the time limit kills it and is an error; so is a
// crash or an exit status other than 0.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace pagequilt::book {

// The variable that names the program to print with, a path or a name
// looked up on PATH, in place of "chromium".
inline constexpr char kChromiumSetting[] = "PAGEQUILT_CHROMIUM";

// The program's path: the setting when given, else the first of
// "chromium" and "chromium-browser" on the search path (PATH's form);
// nothing when no executable file is found.
std::optional<std::string> findChromium(const char* setting, const char* searchPath);

// Why --pdf cannot run: the sentence names the Debian package and the setting.
std::string chromiumMissing();

struct PrintJob {
  std::string chromium;          // the program
  std::string documentPath;      // the copy of the book to print, absolute
  std::string pdfPath;           // where Chromium writes the PDF, absolute
  std::string profileDirectory;  // Chromium's own, absolute, in tmp/
  std::string logPath;           // Chromium's standard output and error
  bool asRoot = false;           // Chromium's sandbox cannot run as root
  std::chrono::seconds timeLimit{600};
};

// The environment it runs in: the program's own, with the configuration
// and cache directories (XDG_CONFIG_HOME, XDG_CACHE_HOME) inside the profile
// directory, where Chromium's crash handler then keeps its database instead
// of the user's ~/.config (it takes no notice of --user-data-dir).
std::vector<std::string> chromiumEnvironment(const std::string& profileDirectory,
                                             const char* const* environment);

// The argument vector, the program first.
std::vector<std::string> chromiumArguments(const PrintJob& job);

// Runs Chromium to its end; why it did not print, if it did not.
std::optional<std::string> runChromium(const PrintJob& job);

}  // namespace pagequilt::book
