// Finding the link to the next page in a page's navigation head or foot.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pagequilt {

// The target of the last link in the text whose text is "next" (any case,
// optional blanks), or nothing.
std::optional<std::string> findNextLink(std::string_view text);

}  // namespace pagequilt
