// Locale-independent text helpers for the tag searches.
#pragma once

#include <string>
#include <string_view>

namespace pagequilt {

// A copy of the same length in which only the letters A to Z are lowered, so a
// position found in the copy is the same position in the original.
std::string lowerCopy(std::string_view text);

}  // namespace pagequilt
