#include "support/epubcheck.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace pagequilt::test {

std::string outputOf(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[1 << 16];
  std::size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  pclose(pipe);
  return output;
}

bool epubcheckInstalled() { return exists("/usr/share/java/epubcheck.jar"); }

// Debian's /usr/bin/epubcheck is the jar itself, which only a system set up
// to run jars can execute; java runs it anywhere.
std::string epubcheckFaults(const std::string& book) {
  // One short run of the validator: the JIT's first tier and the serial
  // collector halve the processor time Java spends starting up.
  const std::string report = outputOf(
      "java -XX:TieredStopAtLevel=1 -XX:+UseSerialGC -jar /usr/share/java/epubcheck.jar -q '" +
      book + "'");
  std::string faults;
  std::size_t at = 0;
  while (at < report.size()) {
    const std::size_t end = std::min(report.find('\n', at), report.size());
    const std::string line = report.substr(at, end - at);
    if (line.starts_with("FATAL") || line.starts_with("ERROR") || line.starts_with("WARNING")) {
      faults += line + "\n";
    }
    at = end + 1;
  }
  return faults;
}

std::string containerText(const std::string& book) { return outputOf("unzip -p '" + book + "'"); }

std::string allBytesBelow(const std::string& directory) {
  std::string bytes;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    if (!entry.is_regular_file()) continue;
    if (entry.path().extension() == ".epub") {
      bytes += containerText(entry.path().string());
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    bytes += read.str();
  }
  return bytes;
}

}  // namespace pagequilt::test
