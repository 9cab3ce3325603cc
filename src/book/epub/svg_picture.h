// An SVG picture file made fit for the e-book: parsed as a browser parses
// it and written anew by the e-book's XML writer under the safety policy of
// every output, so that what is stored is well-formed XML in the SVG
// namespace that runs no script (no <script>, no handler, no script URL),
// refers to no file outside itself, declares no DTD or entities, and keeps
// only names XML takes (an editor's own prefixed names are left out).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pagequilt::book {

// The picture as the e-book stores it, or nothing when the bytes hold no
// SVG picture (or cannot be parsed).
std::optional<std::string> cleanSvg(std::string_view svg);

}  // namespace pagequilt::book
