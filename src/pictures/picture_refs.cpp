#include "pictures/picture_refs.h"

// Placeholder until picture references land.
namespace pagequilt {
void relocatePictures(std::string&, MergeState&) {}
void stripPictures(std::string&) {}
}  // namespace pagequilt
