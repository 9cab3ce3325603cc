// A run of the tool on one of the manuals the build generates, as the tests
// of each output take them one by one.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace pagequilt::test {

struct ManualCase {
  const char* manual;  // below PAGEQUILT_MANUALS_DIR, or "docbook" for PAGEQUILT_DOCBOOK_HTML
  std::vector<std::string> options = {};
  bool remote = false;
};

inline void PrintTo(const ManualCase& c, std::ostream* out) {
  *out << c.manual << (c.remote ? " remote" : "");
  for (const std::string& option : c.options) *out << " " << option;
}

// Only the end-to-end tests know where the build puts the manuals.
#if defined(PAGEQUILT_MANUALS_DIR) && defined(PAGEQUILT_DOCBOOK_HTML)
inline std::string manualDirectory(const ManualCase& c) {
  return std::string(c.manual) == "docbook" ? PAGEQUILT_DOCBOOK_HTML
                                            : std::string(PAGEQUILT_MANUALS_DIR) + "/" + c.manual;
}
#endif

}  // namespace pagequilt::test
