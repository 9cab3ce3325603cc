#include "fetch/wget.h"

#include <array>
#include <sstream>
#include <utility>

namespace pagequilt {
namespace {

// wget's options by which two downloads could write one shared file, fetch
// more than their one URL, or save under a name other than the URL's last
// segment; short ones as the letters that may stand in a cluster like "-qO".
constexpr char kSharedShortOptions[] = "OoaiEbrmpe";
constexpr std::array<std::string_view, 15> kSharedLongOptions = {
    "output-document",     "output-file",        "append-output", "input-file",
    "adjust-extension",    "html-extension",     "default-page",  "restrict-file-names",
    "background",          "recursive",          "mirror",        "page-requisites",
    "content-disposition", "trust-server-names", "execute"};

// wget takes any unambiguous beginning of a long option for the option.
bool namesSharedLongOption(std::string_view name) {
  if (name.empty()) return false;
  for (std::string_view option : kSharedLongOptions) {
    if (option.starts_with(name)) return true;
  }
  return false;
}

}  // namespace

Wget::Wget(CommandRunner& runner, std::string arguments, std::int64_t maxFileBytes)
    : runner_(runner), arguments_(std::move(arguments)), maxFileBytes_(maxFileBytes) {}

int Wget::downloadInto(std::string_view directory, const std::string& url) const {
  return runner_.run(commandLine("-P" + std::string(directory), url, false));
}

int Wget::downloadAs(const std::string& file, const std::string& url) const {
  return runner_.runCapped(commandLine("-O" + shellQuote(file), url, true),
                           SizeCap{file, maxFileBytes_});
}

std::string Wget::failureReason(int status) const {
  if (status == kStatusFileTooLarge) return "larger than " + sizeText(maxFileBytes_);
  return "wget ended with status " + std::to_string(status);
}

size_t Wget::startDownloadInto(std::string_view directory, const std::string& url) const {
  return runner_.start(commandLine("-P" + std::string(directory), url, false));
}

FinishedCommand Wget::waitForDownload() const { return runner_.waitForAny(); }

bool Wget::downloadsMayOverlap() const {
  std::istringstream words(arguments_);
  for (std::string word; words >> word;) {
    if (word.starts_with("--")) {
      if (namesSharedLongOption(word.substr(2, word.find('=') - 2))) return false;
    } else if (word.starts_with('-') &&
               word.find_first_of(kSharedShortOptions) != std::string::npos) {
      return false;
    }
  }
  return true;
}

std::string Wget::commandLine(std::string_view destination, const std::string& url,
                              bool endOptions) const {
  std::string line = "wget " + std::string(destination) + " " + arguments_ + " ";
  if (endOptions || url.starts_with('-')) line += "-- ";
  return line + shellQuote(url);
}

}  // namespace pagequilt
