#include "merge/next_link.h"

// Placeholder until next-link search lands.
namespace pagequilt {
std::optional<std::string> findNextLink(std::string_view) { return std::nullopt; }
}  // namespace pagequilt
