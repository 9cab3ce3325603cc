// The tool's fixed messages as the tests expect them, each written out in full
// here and not taken from the sources, so that a change to one shows in the
// tests; and the check that a text holds a part.
#pragma once

#include <string>

namespace pagequilt::test {

inline constexpr char kGeneratorCommentLine[] =
    "<!-- generated with pagequilt, https://pagequilt.dev -->\n";

inline constexpr char kDownloadFailed[] =
    "ERROR: wget was not found or wget encountered an internal error. Exit.\n";

inline std::string couldNotOpen(const std::string& path) {
  return "ERROR: Could not open file \"" + path + "\". Exit.\n";
}

inline std::string pictureNotFound(const std::string& reference) {
  return "ERROR: Seems like the picture \"" + reference + "\" was not found. Skipping this one.\n";
}

inline std::string pictureCopyFailed(const std::string& destination) {
  return "ERROR: Could not copy the file to \"" + destination + "\". Skipping this one.\n";
}

inline std::string leadsBack(const std::string& target) {
  return ">> The next link \"" + target +
         "\" leads back to a page merged before; the chain ends here.\n";
}

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace pagequilt::test
