// Picture gathering: copies or downloads every recorded picture into the
// pictures directory beside the merged document.
#pragma once

#include "core/records.h"
#include "fetch/wget.h"

namespace pagequilt {

// Downloads the pictures with wget once the run is remote, copies them
// otherwise. Reports each picture that fails on standard error and goes on;
// never ends the run.
void gatherPictures(const MergeState& state, const Wget& wget);

}  // namespace pagequilt
