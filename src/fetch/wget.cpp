#include "fetch/wget.h"

#include <utility>

namespace pagequilt {

Wget::Wget(CommandRunner& runner, std::string arguments)
    : runner_(runner), arguments_(std::move(arguments)) {}

int Wget::downloadInto(std::string_view directory, const std::string& url) const {
  return run("-P" + std::string(directory), url, false);
}

int Wget::downloadAs(const std::string& file, const std::string& url) const {
  return run("-O" + shellQuote(file), url, true);
}

int Wget::run(std::string_view destination, const std::string& url, bool endOptions) const {
  std::string line = "wget " + std::string(destination) + " " + arguments_ + " ";
  if (endOptions || url.starts_with('-')) line += "-- ";
  return runner_.run(line + shellQuote(url));
}

}  // namespace pagequilt
