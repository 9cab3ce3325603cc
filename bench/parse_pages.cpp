// The floor of book mode: reads each page file named in LIST (one path a
// line, in reading order) and parses it with Gumbo, as book mode does, then
// throws the tree away. What book mode does beyond this is its own cost.
//
//   pagequilt_parse_pages LIST
#include <gumbo.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {

bool readWholeFile(const std::string& path, std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bytes.clear();
  char buffer[64 * 1024];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

// With the options book mode parses with: no error list is kept.
void parseAndDiscard(const std::string& bytes) {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  GumboOutput* output = gumbo_parse_with_options(&options, bytes.data(), bytes.size());
  gumbo_destroy_output(&options, output);
}

int realMain(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: pagequilt_parse_pages LIST\n";
    return 2;
  }
  std::ifstream list(argv[1]);
  if (!list) {
    std::cerr << "pagequilt_parse_pages: cannot open \"" << argv[1] << "\"\n";
    return 1;
  }
  std::string path;
  std::string bytes;
  unsigned long pages = 0;
  unsigned long long total = 0;
  while (std::getline(list, path)) {
    if (path.empty()) continue;
    if (!readWholeFile(path, bytes)) {
      std::cerr << "pagequilt_parse_pages: cannot read \"" << path << "\"\n";
      return 1;
    }
    parseAndDiscard(bytes);
    ++pages;
    total += bytes.size();
  }
  std::cout << "Parsed " << pages << " pages, " << total << " bytes.\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return realMain(argc, argv); }
