// Link rewriting: points the links of a page body at the anchors of the merged document.
#pragma once

#include <string>
#include <string_view>

namespace pagequilt {

// The body with every relative page link's target prefixed by "#", and every
// target with a fragment reduced to "#" + fragment.
std::string rewriteLinks(std::string_view body);

}  // namespace pagequilt
