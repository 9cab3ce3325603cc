#include "book/resources/media_type.h"

#include <array>
#include <utility>

#include "core/text.h"

namespace pagequilt::book {
namespace {

// The signatures at the start of a file, checked in this order.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kSignatures = {{
    {"\x89PNG\r\n\x1A\n", "image/png"},
    {"\xFF\xD8\xFF", "image/jpeg"},
    {"GIF87a", "image/gif"},
    {"GIF89a", "image/gif"},
    {"wOFF", "font/woff"},
    {"wOF2", "font/woff2"},
    {"OTTO", "font/otf"},
    {std::string_view("\x00\x01\x00\x00", 4), "font/ttf"},
    {"true", "font/ttf"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kExtensions = {{
    {"png", "image/png"},
    {"gif", "image/gif"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"svg", "image/svg+xml"},
    {"webp", "image/webp"},
    {"css", "text/css"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"ico", "image/vnd.microsoft.icon"},
    {"eot", "application/vnd.ms-fontobject"},
    {"bmp", "image/bmp"},
    {"mp4", "video/mp4"},
    {"mp3", "audio/mpeg"},
    {"pdf", "application/pdf"},
}};

constexpr std::array<std::string_view, 12> kCoreTypes = {"image/gif",
                                                         "image/jpeg",
                                                         "image/png",
                                                         "image/svg+xml",
                                                         "text/css",
                                                         "font/ttf",
                                                         "font/otf",
                                                         "font/woff",
                                                         "font/woff2",
                                                         "application/font-sfnt",
                                                         "application/vnd.ms-opentype",
                                                         "application/font-woff"};

// An SVG image is XML whose first element is <svg>, after any declaration,
// comments and doctype.
bool looksLikeSvg(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, 1024);
  const std::size_t svg = findIgnoringCase(head, "<svg");
  if (svg == std::string_view::npos) return false;
  std::string_view lead = head.substr(0, head.find('<'));
  if (lead.starts_with("\xEF\xBB\xBF")) lead.remove_prefix(3);
  for (char c : lead) {
    if (!isHtmlSpace(c)) return false;
  }
  for (std::size_t at = head.find('<'); at < svg; at = head.find('<', at + 1)) {
    if (at + 1 < head.size() && head[at + 1] != '?' && head[at + 1] != '!') return false;
  }
  return true;
}

// The types above that the bytes always show.
constexpr std::array<std::string_view, 9> kSignedTypes = {
    "image/png", "image/jpeg", "image/gif", "image/webp", "image/svg+xml",
    "font/woff", "font/woff2", "font/otf",  "font/ttf"};

// Text that begins as HTML or XML does, which no stylesheet does.
bool looksLikeMarkup(std::string_view bytes) {
  std::size_t at = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (at < bytes.size() && isHtmlSpace(bytes[at])) ++at;
  return at < bytes.size() && bytes[at] == '<';
}

std::string_view byExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::string extension = lowerCopy(name.substr(dot + 1));
  for (const auto& [known, type] : kExtensions) {
    if (extension == known) return type;
  }
  return {};
}

}  // namespace

std::string sniffMediaType(std::string_view name, std::string_view bytes) {
  for (const auto& [signature, type] : kSignatures) {
    if (bytes.starts_with(signature)) return std::string(type);
  }
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") {
    return "image/webp";
  }
  if (looksLikeSvg(bytes)) return "image/svg+xml";
  const std::string_view type = byExtension(name);
  // A name that promises a kind of file with a signature (or an SVG
  // picture) whose bytes do not carry it, such as a server's error page
  // under a picture's name, is no such file.
  if (isOneOf(type, kSignedTypes)) return "application/octet-stream";
  if (type == "text/css" && looksLikeMarkup(bytes)) return "application/octet-stream";
  return type.empty() ? "application/octet-stream" : std::string(type);
}

bool isCoreMediaType(std::string_view type) { return isOneOf(type, kCoreTypes); }

}  // namespace pagequilt::book
