// Picture gathering: copies or downloads every recorded picture into the
// pictures directory beside the merged document.
#pragma once

#include "core/records.h"
#include "fetch/wget.h"

namespace pagequilt {

// Downloads the pictures with wget once the run is remote, up to 8 at a
// time, copies them otherwise; each distinct reference once, in the order in
// which they first appear. Reports each picture that fails on standard error,
// in that order, and goes on; never ends the run.
void gatherPictures(const MergeState& state, const Wget& wget);

}  // namespace pagequilt
