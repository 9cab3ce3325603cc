// What an e-book's stylesheet must not hold: old browsers' property hacks
// ("*zoom: 1", "_height: 1px", which only Internet Explorer 6 and 7 read and
// which other CSS parsers, EPUB validators among them, reject as errors),
// and the properties EPUB leaves to the markup (direction, unicode-bidi).
#pragma once

#include <string>
#include <string_view>

namespace pagequilt::book {

// The CSS without those declarations; everything else, comments and
// strings included, stays byte for byte.
std::string withoutPropertyHacks(std::string_view css);

}  // namespace pagequilt::book
