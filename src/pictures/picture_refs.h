// Picture references in a page body: relocated into the pictures directory and
// recorded, or stripped.
#pragma once

#include <string>

#include "core/records.h"

namespace pagequilt {

// Points every picture source of the body at kPicturesDir and records where
// each picture is to be fetched from in state.pictureRefs.
void relocatePictures(std::string& body, MergeState& state);

// Deletes every picture tag of the body.
void stripPictures(std::string& body);

}  // namespace pagequilt
