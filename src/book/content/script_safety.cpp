/*
 * Answers yes-or-no questions about parsed elements, attributes and raw SVG bytes, keeps no state
 * and changes nothing, so leaving out what it flags is up to the caller. URL values and animation
 * targets are first squeezed by urlLetters, then compared as plain lower-case text. A section
 * writer asks holdsUnsafeAttribute first, and on true writes the start tag attribute by attribute,
 * asking about each again.
 */
#include "book/content/script_safety.h"

#include <string>

#include "core/text.h"

namespace pagequilt::book {
namespace {

// The value as a URL parser reads it: without blanks, tabs, line breaks and
// other control characters, in lower case.
std::string urlLetters(std::string_view value) {
  std::string letters;
  for (char c : value) {
    // The cast keeps UTF-8 bytes from 0x80 up, which would compare as negative where char is
    // signed. "Java\tScript:" becomes "javascript:".
    if (static_cast<unsigned char>(c) > ' ') letters += lowerAscii(c);
  }
  return letters;
}

// A data: URL whose document could run script when shown in a frame.
bool isScriptableDataUrl(std::string_view value) {
  const std::string letters = urlLetters(value);
  if (!letters.starts_with("data:")) return false;
  // Matched as prefixes, so "data:image/png;base64,..." passes; a type not listed, such as
  // image/svg+xml or text/html, counts as scriptable.
  for (const char* inert : {"data:image/png", "data:image/gif", "data:image/jpeg",
                            "data:image/webp", "data:text/plain"}) {
    if (letters.starts_with(inert)) return false;
  }
  return true;
}

bool showsDocument(html::Node element) {
  return element.is("iframe") || element.is("frame") || element.is("object") || element.is("embed");
}

bool isHandlerName(std::string_view name) {
  // Goes by the prefix rather than a list of events; "on" alone is no handler.
  return name.size() > 2 && lowerAscii(name[0]) == 'o' && lowerAscii(name[1]) == 'n';
}

// SVG's animation elements, which set another attribute of their target.
bool isAnimation(html::Node element) {
  return element.elementNamespace() == html::ElementNamespace::kSvg &&
         (element.is("set") || element.is("animate") || element.is("animatemotion") ||
          element.is("animatetransform") || element.tagName() == "animateMotion" ||
          element.tagName() == "animateTransform");
}

}  // namespace

bool isScriptElement(html::Node element) {
  if (element.is("script") || element.is("base")) return true;
  if (element.is("meta") && element.attribute("http-equiv")) return true;
  if (isAnimation(element)) {
    const auto target = element.attribute("attributename");
    if (target && isHandlerName(urlLetters(*target))) return true;
  }
  if (!showsDocument(element)) return false;
  for (const char* name : {"src", "data"}) {
    const auto value = element.attribute(name);
    if (value && isScriptableDataUrl(*value)) return true;
  }
  return false;
}

bool isScriptAttribute(html::Node, const html::Attribute& attribute) {
  const std::string_view name = attribute.name;
  if (isHandlerName(name) || equalsIgnoringCase(name, "srcdoc")) return true;
  return namesScriptUrl(attribute.value);
}

bool isLocalFileReference(const html::Attribute& attribute, bool remotePage) {
  return remotePage && namesFileUrl(attribute.value);
}

bool namesScriptUrl(std::string_view value) {
  const std::string letters = urlLetters(value);
  // Found anywhere, not just at the start, so a later item of an animation's values counts too.
  // Plain prose can match: "Learn JavaScript: basics" is squeezed to "learnjavascript:basics".
  return letters.find("javascript:") != std::string::npos ||
         letters.find("vbscript:") != std::string::npos;
}

bool namesFileUrl(std::string_view value) {
  const std::string letters = urlLetters(value);
  return letters.starts_with("file:") || letters.find(";file:") != std::string::npos;
}

bool holdsUnsafeAttribute(html::Node element, bool remotePage) {
  for (std::size_t i = 0; i < element.attributeCount(); ++i) {
    const html::Attribute attribute = element.attributeAt(i);
    if (isScriptAttribute(element, attribute) || isLocalFileReference(attribute, remotePage)) {
      return true;
    }
  }
  return false;
}

bool svgHoldsScript(std::string_view svg) {
  const std::string letters = urlLetters(svg);
  if (letters.find("<script") != std::string::npos ||
      letters.find("<foreignobject") != std::string::npos || namesScriptUrl(svg)) {
    return true;
  }
  // An attribute named on...: a blank, then "on", letters and "=".
  for (std::size_t at = svg.find("on"); at != std::string_view::npos; at = svg.find("on", at + 2)) {
    // Looks at the raw bytes, since letters has lost the blanks that set names apart. The start of
    // the text counts as a blank; the "on" in "icon=" follows a "c" and is skipped.
    const auto before = static_cast<unsigned char>(at == 0 ? ' ' : svg[at - 1]);
    if (before > ' ' && before != '"' && before != '\'' && before != '/') continue;
    std::size_t end = at + 2;
    while (end < svg.size() && (isAsciiLetter(svg[end]) || svg[end] == '-' || svg[end] == ':')) {
      ++end;
    }
    while (end < svg.size() && static_cast<unsigned char>(svg[end]) <= ' ') ++end;
    // For "onload =", end passes the name and the blank and stops at "=". A bare "on=" has no
    // letters after "on" and is passed over.
    if (end > at + 2 && end < svg.size() && svg[end] == '=') return true;
  }
  return false;
}

}  // namespace pagequilt::book
