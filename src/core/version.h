// The tool's version: the one project(VERSION) of the top CMakeLists.txt
// sets, which the manual page, the changelog and the package name too.
#pragma once

#include <string_view>

namespace pagequilt {

// "0.1.0".
std::string_view toolVersion();

}  // namespace pagequilt
