#include "merge/link_rewrite.h"

// Placeholder until link rewriting lands.
namespace pagequilt {
std::string rewriteLinks(std::string_view body) { return std::string(body); }
}  // namespace pagequilt
