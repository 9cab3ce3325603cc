// What the HTML syntax says about elements by name: which are void (no end
// tag), and which hold raw text (everything up to their own end tag is text).
// Both apply to elements of the HTML namespace only.
#pragma once

#include <array>
#include <string_view>

#include "core/text.h"

namespace pagequilt::html {

inline constexpr std::array<std::string_view, 14> kVoidElements = {
    "area",  "base", "br",   "col",   "embed",  "hr",    "img",
    "input", "link", "meta", "param", "source", "track", "wbr"};

// Raw text and escapable raw text (RCDATA) elements; <plaintext>, which
// nothing ends, is not among them.
inline constexpr std::array<std::string_view, 8> kRawTextElements = {
    "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"};

inline bool isVoidElement(std::string_view name) { return isOneOf(name, kVoidElements); }
inline bool isRawTextElement(std::string_view name) { return isOneOf(name, kRawTextElements); }

}  // namespace pagequilt::html
