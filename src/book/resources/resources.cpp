#include "book/resources/resources.h"

#include <algorithm>
#include <utility>

#include "book/content/script_safety.h"
#include "book/resources/css_ids.h"
#include "book/resources/css_urls.h"
#include "book/resources/media_type.h"
#include "core/constants.h"
#include "core/file_io.h"
#include "core/text.h"
#include "core/uri.h"
#include "core/url.h"

namespace pagequilt::book {
namespace {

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

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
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
  std::string path = percentDecode(splitUri(withoutFragment(uri)).path);
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string safe;
  for (char c : name) {
    if (c != '\0' && c != '\\') safe += c;
  }
  while (!safe.empty() && safe.front() == '.') safe.erase(0, 1);
  return safe.empty() ? "resource" : safe;
}

std::string displayOf(const std::string& uri) {
  return isFileUri(uri) ? pathFromFileUri(uri) : uri;
}

// The name of a gathered file as a relative URI path.
std::string encodedName(const std::string& name) { return percentEncodedPath(name); }

// What the src of each <img> that shows a shared picture says, for the
// head's rule to match: an empty SVG picture that names the picture in a
// comment. It must be a picture: a browser lays out an <img> whose source
// is broken by its alternative text, and would ignore its width and height.
std::string sharedPictureSource(std::size_t index) {
  return "data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg'%3E%3C!--picture-" +
         std::to_string(index) + "--%3E%3C/svg%3E";
}

// The custom property of the book's head that holds a shared picture.
std::string customProperty(std::size_t index) {
  return "--pagequilt-picture-" + std::to_string(index);
}

}  // namespace

std::string dataUriOf(const std::string& name, std::string_view bytes) {
  return "data:" + mediaType(name) + ";base64," + base64(bytes);
}

BookResources::BookResources(ResourceMode mode, const BookDirectory& directory,
                             std::string picturesDir, std::string tmpDir)
    : mode_(mode),
      directory_(directory),
      picturesDir_(std::move(picturesDir)),
      tmpDir_(std::move(tmpDir)) {}

std::size_t BookResources::add(const std::string& uri, const std::string& fallback,
                               bool stylesheet) {
  const std::string key = withoutFragment(uri);
  const auto known = byUri_.find(key);
  if (known != byUri_.end()) {
    resources_[known->second].stylesheet |= stylesheet;
    return known->second;
  }
  Resource resource;
  resource.uri = key;
  resource.fallback = fallback;
  resource.stylesheet = stylesheet || extensionOf(fileNameOf(key)) == "css";
  resource.name = uniqueName(key);
  resources_.push_back(std::move(resource));
  byUri_.emplace(key, resources_.size() - 1);
  return resources_.size() - 1;
}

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

bool BookResources::mayFollow(const std::string& resolved, const Referrer& from) {
  if (!from.remote || !isFileUri(resolved)) return true;
  if (refused_.insert(resolved).second) {
    refusals_.push_back("\"" + resolved +
                        "\" is not a web address; a remote page may not refer to local files. "
                        "Skipping this one.");
  }
  return false;
}

std::vector<std::string> BookResources::takeRefusals() { return std::exchange(refusals_, {}); }

std::optional<Value> BookResources::inContext(std::string_view reference, const Referrer& from,
                                              MarkerKind kind) {
  const std::string& base = from.base;
  const std::optional<std::string> fallback = directory_.resourceLocation(reference, base);
  if (!fallback) return std::nullopt;
  const std::string resolved = resolveUri(base, reference);
  if (!mayFollow(resolved, from)) return Value();
  if (mode_ == ResourceMode::kPointAtOriginal || !isPageUri(resolved)) return Value(*fallback);
  const std::size_t index = add(resolved, *fallback, false);
  if (kind == MarkerKind::kPicture) ++resources_[index].pictureUses;
  Value value = Value::ofMarker(kind, index);
  const std::string fragment = splitUri(resolved).fragment.value_or("");
  if (!fragment.empty()) value.append("#").append(fragment);
  return value;
}

std::optional<Value> BookResources::remotePageReference(std::string_view reference,
                                                        const Referrer& from) {
  // The page's own ids ("url(#gradient)") stay the page's.
  if (!from.remote || reference.starts_with('#')) return std::nullopt;
  const std::string resolved = resolveUri(from.base, reference);
  if (!isPageUri(resolved)) return std::nullopt;
  return mayFollow(resolved, from) ? Value(resolved) : Value();
}

std::optional<std::string> BookResources::remotePageCss(std::string_view css,
                                                        const Referrer& from) {
  bool changed = false;
  std::string rewritten = rewriteCssUrls(css, [&](std::string_view reference) {
    std::optional<Value> value = remotePageReference(reference, from);
    changed |= value.has_value();
    return value;
  });
  if (!changed) return std::nullopt;
  return rewritten;
}

std::optional<Value> BookResources::reference(std::string_view reference, const Referrer& from) {
  return inContext(reference, from, MarkerKind::kResource);
}

std::optional<Value> BookResources::picture(std::string_view reference, const Referrer& from) {
  return inContext(reference, from, MarkerKind::kPicture);
}

void BookResources::writeStylesheetLink(BookWriter& head, std::string_view href,
                                        const Referrer& from, std::string_view media) {
  const std::string& base = from.base;
  const std::string resolved = resolveUri(base, href);
  if (!mayFollow(resolved, from) || namesScriptUrl(href)) return;
  const std::string fallback = directory_.resourceLocation(href, base).value_or(std::string(href));
  if (mode_ == ResourceMode::kPointAtOriginal || !isPageUri(resolved)) {
    head.startTag("link").attribute("rel", "stylesheet").attribute("href", fallback);
    if (!media.empty()) head.attribute("media", media);
    head.endStartTag().lineBreak();
    return;
  }
  const std::size_t index = add(resolved, fallback, true);
  resources_[index].media = media;
  head.marker(MarkerKind::kStylesheet, index).lineBreak();
}

void BookResources::writeStyleElement(BookWriter& head, std::string_view css, const Referrer& from,
                                      std::string_view media) {
  const std::string selecting = matchRenamedIds_ ? withRenamedIdSelectors(css) : std::string(css);
  const std::string rewritten = rewriteCssUrls(
      selecting,
      [&](std::string_view reference) {
        return inContext(reference, from, MarkerKind::kResourceInStyle);
      },
      [&](std::string_view reference) { return cssPicture(reference, from); });
  head.startTag("style");
  if (!media.empty()) head.attribute("media", media);
  head.endStartTag().markedStyleText(rewritten).endTag("style").lineBreak();
}

// With the pictures embedded, a url() of CSS is written whole once the book
// knows how often its picture is shown: the picture itself, or the custom
// property that holds it. A reference that is no picture, or is left out,
// takes the usual way.
std::optional<Value> BookResources::cssPicture(std::string_view reference, const Referrer& from) {
  if (mode_ != ResourceMode::kEmbed) return std::nullopt;
  const std::string resolved = resolveUri(from.base, reference);
  if (!isPageUri(resolved) || (from.remote && isFileUri(resolved))) return std::nullopt;
  const std::optional<std::string> fallback = directory_.resourceLocation(reference, from.base);
  if (!fallback || !splitUri(resolved).fragment.value_or("").empty()) return std::nullopt;
  const std::size_t index = add(resolved, *fallback, false);
  if (resources_[index].stylesheet) return std::nullopt;
  ++resources_[index].cssUses;
  return Value::ofMarker(MarkerKind::kCssPicture, index);
}

std::string BookResources::filePath(const Resource& resource) const {
  return mode_ == ResourceMode::kGather
             ? joinPath(picturesDir_, resource.name, kPathSeparator)
             : joinPath(tmpDir_, "resource-" + std::to_string(&resource - resources_.data()),
                        kPathSeparator);
}

// The stylesheet's references are relative to where it was found.
void BookResources::keepStylesheet(std::size_t index, std::string_view text,
                                   const std::string& base) {
  const Referrer from{base, isHttpUri(base)};
  std::vector<std::size_t> references;
  const std::string selecting = matchRenamedIds_ ? withRenamedIdSelectors(text) : std::string(text);
  std::string css = rewriteCssUrls(
      selecting,
      [&](std::string_view reference) -> std::optional<Value> {
        const std::string resolved = resolveUri(base, reference);
        if (!isPageUri(resolved)) return std::nullopt;
        if (!mayFollow(resolved, from)) return Value();
        references.push_back(add(resolved, resolved, false));
        return Value::ofMarker(MarkerKind::kResource, references.back());
      },
      [&](std::string_view reference) { return cssPicture(reference, from); });
  resources_[index].css = std::move(css);
  resources_[index].references = std::move(references);
  for (CssImport& import : cssImports(text)) {
    if (import.media.empty()) continue;
    const auto imported = byUri_.find(withoutFragment(resolveUri(base, import.reference)));
    if (imported == byUri_.end()) continue;
    resources_[index].importMedia.emplace_back(imported->second, std::move(import.media));
  }
}

bool BookResources::anyToGather() const {
  return mode_ != ResourceMode::kPointAtOriginal && !resources_.empty();
}

std::vector<std::string> BookResources::gather(PageFetcher& fetcher) {
  std::vector<std::string> failures;
  if (!anyToGather()) return failures;
  if (mode_ == ResourceMode::kGather) makeDirectory(picturesDir_);
  // Each round fetches what the one before added: the stylesheets' own references.
  for (std::size_t begin = 0; begin < resources_.size();) {
    const std::size_t end = resources_.size();
    std::vector<std::string> uris;
    for (std::size_t i = begin; i < end; ++i) uris.push_back(resources_[i].uri);
    // What a page from the web embeds must come from the web too: never a
    // router's or the machine's own service that only the reader can reach.
    const bool publicOnly = mode_ == ResourceMode::kEmbed && fetcher.pagesCameFromPublicAddress();
    fetcher.fetchAll(
        uris,
        [&](std::size_t index, FetchResult fetched) {
          if (auto failure =
                  keep(begin + index, std::move(fetched), fetcher.locationOf(uris[index]))) {
            failures.push_back(std::move(*failure));
          }
        },
        publicOnly);
    begin = end;
  }
  if (mode_ != ResourceMode::kGather) return failures;
  for (std::size_t i = 0; i < resources_.size(); ++i) {
    if (!resources_[i].stylesheet || !resources_[i].fetched) continue;
    const std::string css = settledCss(i);
    if (writeFile(filePath(resources_[i]), css) != 0) resources_[i].fetched = false;
  }
  return failures;
}

// Writes a fetched resource where it belongs; returns why it cannot be had.
std::optional<std::string> BookResources::keep(std::size_t index, FetchResult fetched,
                                               const std::string& location) {
  auto* bytes = std::get_if<std::string>(&fetched);
  if (bytes == nullptr) {
    const std::string name = displayOf(resources_[index].uri);
    if (std::get<FetchFailure>(fetched).refusedPrivateAddress) {
      return "\"" + name +
             "\" is on a private or loopback address; a page from the web may not embed it. "
             "Skipping this one.";
    }
    return "Seems like the picture \"" + name + "\" was not found. Skipping this one.";
  }
  if (resources_[index].stylesheet) {
    keepStylesheet(index, *bytes, location);
    resources_[index].fetched = true;
    return std::nullopt;
  }
  // An SVG picture that could run script when opened on its own is not
  // stored (the safety policy of every output).
  if (sniffMediaType(resources_[index].name, *bytes) == "image/svg+xml" && svgHoldsScript(*bytes)) {
    return "The picture \"" + displayOf(resources_[index].uri) +
           "\" holds script; it is left out. Skipping this one.";
  }
  if (writeFile(filePath(resources_[index]), *bytes) != 0) {
    return "Could not copy the file to \"" + filePath(resources_[index]) + "\". Skipping this one.";
  }
  resources_[index].fetched = true;
  resources_[index].picture = sniffMediaType(resources_[index].name, *bytes).starts_with("image/");
  return std::nullopt;
}

// Settles a stylesheet's text, each reference written as seen from the
// stylesheet's own file (beside the other gathered files) or embedded.
std::string BookResources::settledCss(std::size_t index) const {
  class Resolver : public MarkerResolver {
   public:
    explicit Resolver(const BookResources& resources) : resources_(resources) {}
    void resolve(MarkerKind kind, std::size_t index, std::string& out) override {
      if (index >= resources_.resources_.size()) return;
      if (kind == MarkerKind::kCssPicture) resources_.writeCssPicture(index, out);
      if (kind != MarkerKind::kResource) return;
      appendEscapedCss(out, resources_.valueIn(index, Context::kStylesheetFile));
    }

   private:
    const BookResources& resources_;
  } resolver(*this);
  std::string out;
  settleMarkers(resources_[index].css, out, resolver);
  return out;
}

bool BookResources::isEmbeddedStylesheet(std::size_t index) const {
  return mode_ == ResourceMode::kEmbed && resources_[index].stylesheet && resources_[index].fetched;
}

// The media an import of the sheet applies to: empty for all, nothing when
// the list holds what could end the rule that the book wraps it in.
std::optional<std::string> BookResources::importMediaOf(std::size_t sheet,
                                                        std::size_t imported) const {
  for (const auto& [index, media] : resources_[sheet].importMedia) {
    if (index != imported) continue;
    const bool plain = std::all_of(media.begin(), media.end(), [](char c) {
      return isAsciiLetter(c) || (c >= '0' && c <= '9') ||
             std::string_view(" ,()-:./").find(c) != std::string_view::npos;
    });
    if (!plain) return std::nullopt;
    return lowerCopy(media) == "all" ? std::string() : media;
  }
  return std::string();
}

// What one <style> holds when the book embeds a stylesheet: the stylesheets
// it imports, each once and before it (inside an @media rule where the
// import names media), then its own rules. Nested data: URIs would grow by a
// third at every level of imports, and a cycle of them without end; so an
// import itself is left empty, and a cycle is cut.
std::string BookResources::flattenedCss(std::size_t index) const {
  std::string out;
  std::vector<bool> included(resources_.size(), false);
  struct Open {
    std::size_t sheet;
    std::size_t nextReference = 0;
    bool inMediaRule = false;
  };
  std::vector<Open> stack;
  included[index] = true;
  stack.push_back({index});
  while (!stack.empty()) {
    const std::size_t sheet = stack.back().sheet;
    const std::vector<std::size_t>& references = resources_[sheet].references;
    if (stack.back().nextReference < references.size()) {
      const std::size_t imported = references[stack.back().nextReference++];
      if (included[imported] || !isEmbeddedStylesheet(imported)) continue;
      const std::optional<std::string> media = importMediaOf(sheet, imported);
      if (!media) continue;  // a browser would drop the import
      included[imported] = true;
      if (!media->empty()) out += "@media " + *media + " {\n";
      stack.push_back({imported, 0, !media->empty()});
      continue;
    }
    out += settledCss(sheet);
    if (stack.back().inMediaRule) out += "\n}\n";
    stack.pop_back();
  }
  return out;
}

// A picture shown more than once; a file that a stylesheet names and that is
// no picture (a font) must stay in its url(), where a custom property
// cannot stand in @font-face.
bool BookResources::isSharedPicture(std::size_t index) const {
  const Resource& resource = resources_[index];
  return mode_ == ResourceMode::kEmbed && resource.fetched && !resource.stylesheet &&
         resource.pictureUses + resource.cssUses > 1 && (resource.cssUses == 0 || resource.picture);
}

void BookResources::writeCssPicture(std::size_t index, std::string& out) const {
  if (isSharedPicture(index)) {
    out += "var(" + customProperty(index) + ")";
    return;
  }
  out += "url(\"";
  appendEscapedCss(out, valueIn(index, Context::kHeadStyle));
  out += "\")";
}

std::string BookResources::dataUri(std::size_t index) const {
  const Resource& resource = resources_[index];
  if (resource.stylesheet) return dataUriOf(resource.name, flattenedCss(index));
  FileBytes read = readRegularFile(filePath(resource));
  return read.bytes ? dataUriOf(resource.name, *read.bytes) : resource.fallback;
}

// Where the resource is found from the context, unescaped.
std::string BookResources::valueIn(std::size_t index, Context context) const {
  const Resource& resource = resources_.at(index);
  if (!resource.fetched) {
    return context == Context::kStylesheetFile ? resource.uri : resource.fallback;
  }
  if (mode_ == ResourceMode::kEmbed) {
    // An embedded stylesheet's imports stand before it in its <style>.
    if (resource.stylesheet && context == Context::kStylesheetFile) return "data:text/css,";
    return dataUri(index);
  }
  const std::string name = encodedName(resource.name);
  return context == Context::kStylesheetFile ? name : std::string(kPicturesDir) + "/" + name;
}

void BookResources::writeStylesheetElement(std::size_t index, std::string& out) const {
  const Resource& resource = resources_[index];
  BookWriter writer(out, BookWriter::Stage::kSettled);
  if (mode_ == ResourceMode::kEmbed && resource.fetched) {
    writer.startTag("style");
    if (!resource.media.empty()) writer.attribute("media", resource.media);
    writer.endStartTag().styleText(flattenedCss(index)).endTag("style");
    return;
  }
  writer.startTag("link")
      .attribute("rel", "stylesheet")
      .attribute("href", valueIn(index, Context::kAttribute));
  if (!resource.media.empty()) writer.attribute("media", resource.media);
  writer.endStartTag();
}

void BookResources::settle(MarkerKind kind, std::size_t index, std::string& out) const {
  if (index >= resources_.size()) return;
  switch (kind) {
    case MarkerKind::kPicture:
      if (isSharedPicture(index)) {
        appendEscapedHtml(out, sharedPictureSource(index));
        break;
      }
      [[fallthrough]];
    case MarkerKind::kResource:
      appendEscapedHtml(out, valueIn(index, Context::kAttribute));
      break;
    case MarkerKind::kCssPicture:
      writeCssPicture(index, out);
      break;
    case MarkerKind::kResourceInStyle:
      appendEscapedCss(out, valueIn(index, Context::kHeadStyle));
      break;
    case MarkerKind::kStylesheet:
      writeStylesheetElement(index, out);
      break;
    case MarkerKind::kLink:
    case MarkerKind::kLinkAttribute:
    case MarkerKind::kTitle:
    case MarkerKind::kBlock:
    case MarkerKind::kBlockEnd:
    case MarkerKind::kBlockStandInEnd:
      break;
  }
}

// :root { --pagequilt-picture-3: url("data:image/png;base64,..."); } holds
// the picture once; the stylesheets name the property, and
// img[src="data:image/svg+xml,...picture-3..."] { content: var(...) } shows
// it in each <img> (CSS that replaces an element's content with a picture,
// as browsers do for <img>).
void BookResources::writeSharedPictures(BookWriter& head) const {
  std::string properties;
  std::string rules;
  for (std::size_t i = 0; i < resources_.size(); ++i) {
    if (!isSharedPicture(i)) continue;
    properties += customProperty(i) + ": url(\"";
    appendEscapedCss(properties, dataUri(i));
    properties += "\");\n";
    if (resources_[i].pictureUses == 0) continue;
    rules += "img[src=\"";
    appendEscapedCss(rules, sharedPictureSource(i));
    rules += "\"] { content: var(" + customProperty(i) + ") !important; }\n";
  }
  if (properties.empty()) return;
  rules = ":root {\n" + properties + "}\n" + rules;
  head.startTag("style").endStartTag().lineBreak().styleText(rules).endTag("style").lineBreak();
}

}  // namespace pagequilt::book
