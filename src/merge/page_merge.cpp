#include "merge/page_merge.h"

// Placeholder until page merging lands.
namespace pagequilt {
void mergePage(const std::string&, MergeState& state, const RunSettings&, std::ostream&) {
  state.pageRef.clear();
}
}  // namespace pagequilt
