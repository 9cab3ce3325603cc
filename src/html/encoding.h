// A page's bytes decoded to UTF-8 the way browsers pick its encoding: a byte
// order mark first, then the charset of the HTTP Content-Type, then the
// charset the page declares in a <meta> within its first 1024 bytes, then
// UTF-8 when the bytes are valid UTF-8 and windows-1252 when not. Labels map
// to encodings by the WHATWG Encoding standard's table ("latin1" and
// "us-ascii" mean windows-1252). Bytes that do not decode become U+FFFD; the
// work is linear in the input and no input fails.
#pragma once

#include <string>
#include <string_view>

namespace pagequilt::html {

struct DecodedPage {
  std::string utf8;
  std::string encoding;  // the encoding's standard name: "UTF-8", "windows-1252", "UTF-16LE"
};

// Decodes a page; `contentType` is the HTTP Content-Type value, empty if none.
DecodedPage decodePage(std::string_view bytes, std::string_view contentType = {});

// The standard name of the encoding a label means, or empty for no encoding.
std::string encodingForLabel(std::string_view label);

// The label a page's first 1024 bytes declare in a <meta>, or empty; a
// declared UTF-16 comes back as UTF-8, since a page read as ASCII cannot be.
std::string declaredEncoding(std::string_view bytes);

// The charset parameter of a Content-Type value, or empty.
std::string contentTypeCharset(std::string_view contentType);

}  // namespace pagequilt::html
