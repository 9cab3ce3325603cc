#include "pictures/picture_gather.h"

// Placeholder until picture gathering lands.
namespace pagequilt {
void gatherPictures(const MergeState&, const RunSettings&) {}
}  // namespace pagequilt
