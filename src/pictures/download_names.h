// Which picture downloads may land on the same file: wget saves a download
// under the last segment of its URL's path, numbering it ("K.png.1") when the
// name is taken, so that downloads sharing a name must run one after the other
// to be numbered as a sequential run numbers them.
#pragma once

#include <string>
#include <string_view>

namespace pagequilt {

// A key equal for any two URLs that wget would save under one name: the last
// path segment, percent-decoded, without query and fragment; "index.html" for
// a URL that names a directory. A segment wget would write differently than it
// reads (control bytes, bytes above 127, "%", "/") gets one key shared by all
// such segments, which only costs running those downloads one at a time.
std::string downloadNameKey(std::string_view url);

}  // namespace pagequilt
