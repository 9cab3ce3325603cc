// What kind of file a resource of the e-book is. The bytes decide where
// they carry a signature (PNG, JPEG, GIF, WebP, WOFF, WOFF2, TrueType,
// OpenType, SVG), since a server's name for a file often says nothing; the
// name's extension decides otherwise. EPUB readers need show only the core
// media types; anything else is left out of the book.
#pragma once

#include <string>
#include <string_view>

namespace pagequilt::book {

// The media type of the file of that name with those bytes (or their first
// few hundred); "application/octet-stream" when neither says.
std::string sniffMediaType(std::string_view name, std::string_view bytes);

// Whether every EPUB reader must show the type without a fallback.
bool isCoreMediaType(std::string_view type);

}  // namespace pagequilt::book
