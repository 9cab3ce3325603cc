// Page merging: cuts a page at its first and last separator tag, finds the
// link to the next page, and writes the page's share of the merged document.
#pragma once

#include <ostream>
#include <string>

#include "core/records.h"

namespace pagequilt {

// Writes the page's share of mergedDoc and leaves in state.pageRef the next
// page's reference, or empty text when the chain ends here. The page text is
// taken by value so that it can be released as soon as its body is cut.
void mergePage(std::string pageText, MergeState& state, const RunSettings& settings,
               std::ostream& mergedDoc);

}  // namespace pagequilt
