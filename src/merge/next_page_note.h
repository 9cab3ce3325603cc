// A hint for users of the default mode: a page that ends the chain, because
// no link on it is a "next" link by the text rule, may still declare the page
// that follows it in a way meant for programs, which book mode reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/records.h"

namespace pagequilt {

// The note to print when the page declares a following page (<link
// rel="next">, an <a>/<area> with rel="next", an <a> with accesskey "n") whose
// target, without its fragment, is not empty and leads to no page merged
// before, this one included; nothing otherwise.
std::optional<std::string> unseenNextPageNote(std::string_view pageText, const MergeState& state);

}  // namespace pagequilt
