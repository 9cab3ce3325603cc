// Picture gathering: copies or downloads every recorded picture into the
// pictures directory beside the merged document.
#pragma once

#include "core/records.h"

namespace pagequilt {

// Reports each picture that fails on standard error and goes on; never ends the run.
void gatherPictures(const MergeState& state, const RunSettings& settings);

}  // namespace pagequilt
