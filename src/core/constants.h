// Fixed names of the working directories and files, and the directory
// separator with which local paths are joined and split.
#pragma once

#include <string>

namespace pagequilt {

inline constexpr char kOutputDir[] = "out";
inline constexpr char kTempDir[] = "tmp";
inline constexpr char kPicturesDir[] = "pictures";
inline constexpr char kDefaultOutputFile[] = "out.html";
inline constexpr char kDefaultEpubFile[] = "out.epub";
inline constexpr char kDefaultPdfFile[] = "out.pdf";

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The tool's home site, named in the comment that opens every merged document.
inline constexpr char kHomeSite[] = "https://pagequilt.dev";
inline const std::string kGeneratorText =
    std::string(" generated with pagequilt, ") + kHomeSite + " ";
inline const std::string kGeneratorComment = "<!--" + kGeneratorText + "-->";

}  // namespace pagequilt
