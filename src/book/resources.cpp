/*
 * Collects the pictures, stylesheets and other files a book refers to and works out what stands in
 * their place. While pages are written, reference() and stylesheet() record a resource and leave a
 * marker with its index; gather() then fetches what was recorded, round by round; settled()
 * finally gives the text for a marker. The order matters: until gather() has run, no resource
 * counts as fetched and settled() can only give original addresses. Indexes stay valid because
 * entries are only appended, but a reference to an entry may not outlive an add().
 */
#include "book/resources.h"

#include <iostream>

#include "book/book_links.h"
#include "book/section_writer.h"
#include "core/constants.h"
#include "core/file_io.h"
#include "core/text.h"
#include "core/uri.h"
#include "core/url.h"

namespace pagequilt::book {
namespace {

// Entry 12 of kind 'R' becomes the marker byte followed by "R12;". settledCss() depends on this
// layout: it skips two characters to reach the number and stops at the semicolon.
std::string marker(char kind, std::size_t index) {
  return std::string(1, kMarker) + kind + std::to_string(index) + ";";
}

std::string extensionOf(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : lowerCopy(name.substr(dot + 1));
}

std::string mediaType(const std::string& name) {
  static const std::unordered_map<std::string, std::string> kTypes = {
      {"png", "image/png"},    {"gif", "image/gif"},      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},  {"svg", "image/svg+xml"},  {"webp", "image/webp"},
      {"ico", "image/x-icon"}, {"css", "text/css"},       {"woff", "font/woff"},
      {"woff2", "font/woff2"}, {"ttf", "font/ttf"},       {"otf", "font/otf"},
      {"mp4", "video/mp4"},    {"webm", "video/webm"},    {"mp3", "audio/mpeg"},
      {"ogg", "audio/ogg"},    {"pdf", "application/pdf"}};
  const auto type = kTypes.find(extensionOf(name));
  return type == kTypes.end() ? "application/octet-stream" : type->second;
}

// Three bytes become four digits of six bits each: "Man" gives "TWFu", while "M" alone gives
// "TQ==", padded to a full group.
std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups: 5 bytes give (5 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size() - 2 would wrap around for inputs shorter than two
  // bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // Without the casts, a byte from 0x80 up could be negative where char is signed, and its sign
    // bits would spill over the other bytes.
    const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {kDigits[n >> 18], kDigits[n >> 12 & 63], kDigits[n >> 6 & 63], kDigits[n & 63]};
  }
  if (i + 1 == bytes.size()) {
    const unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    out += {kDigits[n >> 18], kDigits[n >> 12 & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned n =
        static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += {kDigits[n >> 18], kDigits[n >> 12 & 63], kDigits[n >> 6 & 63], '='};
  }
  return out;
}

// A file name for the source: its last path segment, or "resource".
std::string fileNameOf(const std::string& uri) {
  // Decoded before the last slash is looked for, so an encoded slash separates too: "a%2Fb.png"
  // gives "b.png".
  std::string path = percentDecode(splitUri(withoutFragment(uri)).path);
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string safe;
  for (char c : name) {
    if (c != '\0' && c != '\\') safe += c;
  }
  while (!safe.empty() && safe.front() == '.') safe.erase(0, 1);
  // Leading dots are gone by now, so a segment such as ".." ends up empty and takes the stand-by
  // name.
  return safe.empty() ? "resource" : safe;
}

std::string displayOf(const std::string& uri) {
  return isFileUri(uri) ? pathFromFileUri(uri) : uri;
}

}  // namespace

std::string dataUriOf(const std::string& name, std::string_view bytes) {
  return "data:" + mediaType(name) + ";base64," + base64(bytes);
}

BookResources::BookResources(ResourceMode mode, std::string picturesDir, std::string tmpDir)
    : mode_(mode), picturesDir_(std::move(picturesDir)), tmpDir_(std::move(tmpDir)) {}

std::size_t BookResources::add(const std::string& uri, const std::string& fallback,
                               bool stylesheet) {
  // The fragment is dropped from the key, so icons.svg#a and icons.svg#b share one entry and are
  // fetched once.
  const std::string key = withoutFragment(uri);
  const auto known = byUri_.find(key);
  if (known != byUri_.end()) {
    // A file first seen as a plain reference may later be linked as a stylesheet. The flag can
    // only be switched on, and it has to be set before the fetch, because keep() chooses its path
    // by it.
    resources_[known->second].stylesheet |= stylesheet;
    return known->second;
  }
  Resource resource;
  resource.uri = key;
  resource.fallback = fallback;
  // References found inside CSS are added without the flag, so an imported sheet is recognized by
  // its extension.
  resource.stylesheet = stylesheet || extensionOf(fileNameOf(key)) == "css";
  resource.name = uniqueName(key);
  resources_.push_back(std::move(resource));
  byUri_.emplace(key, resources_.size() - 1);
  return resources_.size() - 1;
}

// The first "a.png" keeps its name and the second becomes "a-2.png". If a resource already took
// "a-2.png" as its own name, the loop raises the count and tries "a-3.png". Each name given out is
// counted as well, so a later file that is really called that is renamed in turn.
std::string BookResources::uniqueName(const std::string& uri) {
  const std::string name = fileNameOf(uri);
  const int seen = namesTaken_[name]++;
  if (seen == 0) return name;
  const std::size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  std::string unique = stem + "-" + std::to_string(seen + 1) + extension;
  while (namesTaken_[unique]++ > 0)
    unique = stem + "-" + std::to_string(++namesTaken_[name]) + extension;
  return unique;
}

// Returns a marker and not an address, since whether the fetch succeeds is not known yet. A
// fragment follows the marker, because the entry itself is kept without one.
std::string BookResources::reference(const std::string& resolvedUri, const std::string& fallback) {
  if (mode_ == ResourceMode::kPointAtOriginal) return fallback;
  if (!isPageUri(resolvedUri)) return fallback;
  const std::string fragment = splitUri(resolvedUri).fragment.value_or("");
  std::string value = marker('R', add(resolvedUri, fallback, false));
  if (!fragment.empty()) value.append(1, '#').append(escapeHtml(fragment));
  return value;
}

std::string BookResources::stylesheet(const std::string& resolvedUri, const std::string& fallback,
                                      const std::string& media) {
  const std::string mediaAttribute = media.empty() ? "" : " media=\"" + escapeHtml(media) + "\"";
  if (mode_ == ResourceMode::kPointAtOriginal || !isPageUri(resolvedUri)) {
    return "<link rel=\"stylesheet\" href=\"" + fallback + "\"" + mediaAttribute + ">\n";
  }
  const std::size_t index = add(resolvedUri, fallback, true);
  resources_[index].media = media;
  return marker('S', index) + "\n";
}

// The temporary name comes from the entry's position in resources_, so the argument must be an
// element of that vector; a copy would give a meaningless index.
std::string BookResources::filePath(const Resource& resource) const {
  return mode_ == ResourceMode::kGather
             ? joinPath(picturesDir_, resource.name, kPathSeparator)
             : joinPath(tmpDir_, "resource-" + std::to_string(&resource - resources_.data()),
                        kPathSeparator);
}

// Works in two passes: the first puts numbered placeholders where the references stood and lists
// their addresses, the second turns each placeholder into a marker for the resource added for it.
// base is where the sheet was found after redirects, which its relative references start from.
void BookResources::keepStylesheet(Resource& resource, std::string text, const std::string& base) {
  // Copied, because the entry has to be looked up again by its URI once add() may have reallocated
  // the vector.
  const std::string key = resource.uri;
  std::vector<std::pair<std::string, std::string>> found;  // uri, fallback
  resource.css = rewriteCssUrls(
      withoutMarkerBytes(text), [&](std::string_view reference) -> std::optional<std::string> {
        const std::string resolved = resolveUri(base, reference);
        if (!isPageUri(resolved)) return std::nullopt;
        found.emplace_back(resolved, escapeHtml(resolved));
        // rewriteCssUrls unescapes what it is given; the marker passes through unchanged.
        return std::string(1, kPlaceholder) + std::to_string(found.size() - 1) + ";";
      });
  // The references become markers only now: adding resources may move `resource`.
  std::vector<std::size_t> indexes;
  // Stays parallel to found, even for repeats: addresses x, y, x may give indexes 5, 6, 5, so
  // placeholder 2 still finds its resource.
  for (const auto& [uri, fallback] : found) indexes.push_back(add(uri, fallback, false));
  Resource& kept = resources_[byUri_.at(key)];
  std::string css;
  for (std::size_t at = 0; at < kept.css.size(); ++at) {
    if (kept.css[at] != kPlaceholder) {
      css += kept.css[at];
      continue;
    }
    // With no semicolon left, the placeholder runs to the end of the text; the minimum on the next
    // lines keeps the length from going below zero.
    const std::size_t end = std::min(kept.css.find(';', at), kept.css.size());
    const std::optional<std::size_t> found =
        markerIndex(std::string_view(kept.css).substr(at + 1, end - std::min(end, at + 1)));
    if (found && *found < indexes.size()) css += marker('R', indexes[*found]);
    at = end;
  }
  kept.css = std::move(css);
}

void BookResources::gather(PageFetcher& fetcher) {
  if (mode_ == ResourceMode::kPointAtOriginal || resources_.empty()) return;
  std::cout << ">> getting pictures...\n";
  if (mode_ == ResourceMode::kGather) makeDirectory(picturesDir_);
  // Each round fetches what the one before added: the stylesheets' own references.
  for (std::size_t begin = 0; begin < resources_.size();) {
    // Fixed before fetching, since keeping a stylesheet appends entries. With 3 resources and a
    // sheet that adds 2, the rounds cover 0 to 2, then 3 and 4. Sheets that import each other add
    // nothing new, so the rounds come to an end.
    const std::size_t end = resources_.size();
    std::vector<std::string> uris;
    for (std::size_t i = begin; i < end; ++i) uris.push_back(resources_[i].uri);
    fetcher.fetchAll(uris, [&](std::size_t index, FetchResult fetched) {
      // The callback's index counts within this round's uris, hence the offset.
      keep(begin + index, std::move(fetched), fetcher.locationOf(uris[index]));
    });
    begin = end;
  }
  if (mode_ != ResourceMode::kGather) return;
  // Stylesheets are written only after the last round, because their text depends on which of
  // their references were fetched.
  for (std::size_t i = 0; i < resources_.size(); ++i) {
    if (!resources_[i].stylesheet || !resources_[i].fetched) continue;
    std::vector<bool> inProgress(resources_.size(), false);
    const std::string css = settledCss(i, inProgress);
    // Clearing the flag makes settled() give the original address for a sheet that could not be
    // written.
    if (writeFile(filePath(resources_[i]), css) != 0) resources_[i].fetched = false;
  }
}

// On failure the entry stays in place with fetched unset, so indexes in markers already written
// remain right and valueInside() gives the original address.
void BookResources::keep(std::size_t index, FetchResult fetched, const std::string& location) {
  auto* bytes = std::get_if<std::string>(&fetched);
  if (bytes == nullptr) {
    std::cerr << "ERROR: Seems like the picture \"" << displayOf(resources_[index].uri)
              << "\" was not found. Skipping this one.\n";
    return;
  }
  if (resources_[index].stylesheet) {
    keepStylesheet(resources_[index], std::move(*bytes), location);
    // Indexed afresh, because keepStylesheet() may have moved the entries.
    resources_[index].fetched = true;
    return;
  }
  if (writeFile(filePath(resources_[index]), *bytes) != 0) {
    std::cerr << "ERROR: Could not copy the file to \"" << filePath(resources_[index])
              << "\". Skipping this one.\n";
    return;
  }
  resources_[index].fetched = true;
}

std::string BookResources::settledCss(std::size_t index, std::vector<bool>& inProgress) const {
  inProgress[index] = true;
  const std::string& css = resources_[index].css;
  std::string out;
  for (std::size_t at = 0; at < css.size(); ++at) {
    if (css[at] != kMarker) {
      out += css[at];
      continue;
    }
    const std::size_t end = std::min(css.find(';', at), css.size());
    const std::optional<std::size_t> found = markerIndex(
        std::string_view(css).substr(std::min(at + 2, end), end - std::min(at + 2, end)));
    if (found && *found < resources_.size()) out += valueInside(*found, true, inProgress);
    at = end;
  }
  // Cleared on the way out, so a sheet imported twice side by side is embedded both times; only a
  // sheet within itself is held back.
  inProgress[index] = false;
  return out;
}

std::string BookResources::dataUri(std::size_t index, std::vector<bool>& inProgress) const {
  const Resource& resource = resources_[index];
  // A stylesheet is built from its text in memory, as its own references must be embedded first;
  // other resources are read back from the file keep() wrote.
  if (resource.stylesheet) return dataUriOf(resource.name, settledCss(index, inProgress));
  FileBytes read = readRegularFile(filePath(resource));
  return read.bytes ? dataUriOf(resource.name, *read.bytes) : resource.fallback;
}

std::string BookResources::valueInside(std::size_t index, bool inCss,
                                       std::vector<bool>& inProgress) const {
  const Resource& resource = resources_.at(index);
  // Only embedding puts a stylesheet inside another; one that imports itself is left where it is.
  if (!resource.fetched || (mode_ == ResourceMode::kEmbed && inProgress[index])) {
    // Inside CSS the fallback stands unescaped; outside it, escaped for an attribute.
    return inCss ? resource.uri : resource.fallback;
  }
  if (mode_ == ResourceMode::kEmbed) return dataUri(index, inProgress);
  const std::string encoded = fileUriFromPath(resource.name).substr(7);
  // A gathered stylesheet lies in the same directory as the files it names, so the bare name is
  // enough there; a page has to go through pictures/.
  return inCss ? encoded : "pictures/" + encoded;
}

// Kind 'R' gives only an address for an attribute the page already has; the other kind gives a
// whole element. A sheet that was not fetched remains a link to its original address, even when
// embedding.
std::string BookResources::settled(char kind, std::size_t index) const {
  std::vector<bool> inProgress(resources_.size(), false);
  const Resource& resource = resources_.at(index);
  if (kind == 'R') return valueInside(index, false, inProgress);
  const std::string media =
      resource.media.empty() ? "" : " media=\"" + escapeHtml(resource.media) + "\"";
  if (mode_ == ResourceMode::kEmbed && resource.fetched) {
    return "<style" + media + ">" + settledCss(index, inProgress) + "</style>";
  }
  return "<link rel=\"stylesheet\" href=\"" + valueInside(index, false, inProgress) + "\"" + media +
         ">";
}

}  // namespace pagequilt::book
