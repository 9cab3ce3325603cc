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
    if (static_cast<unsigned char>(c) > ' ') letters += lowerAscii(c);
  }
  return letters;
}

// A data: URL whose document could run script when shown in a frame.
bool isScriptableDataUrl(std::string_view value) {
  const std::string letters = urlLetters(value);
  if (!letters.starts_with("data:")) return false;
  for (const char* inert : {"data:image/png", "data:image/gif", "data:image/jpeg",
                            "data:image/webp", "data:text/plain"}) {
    if (letters.starts_with(inert)) return false;
  }
  return true;
}

bool showsDocument(html::Node element) {
  return element.is("iframe") || element.is("frame") || element.is("object") || element.is("embed");
}

}  // namespace

bool isScriptElement(html::Node element) {
  if (element.is("script") || element.is("base")) return true;
  if (element.is("meta") && element.attribute("http-equiv")) return true;
  if (!showsDocument(element)) return false;
  for (const char* name : {"src", "data"}) {
    const auto value = element.attribute(name);
    if (value && isScriptableDataUrl(*value)) return true;
  }
  return false;
}

bool isScriptAttribute(html::Node, const html::Attribute& attribute) {
  const std::string_view name = attribute.name;
  if (name.size() > 2 && lowerAscii(name[0]) == 'o' && lowerAscii(name[1]) == 'n') return true;
  if (equalsIgnoringCase(name, "srcdoc")) return true;
  return namesScriptUrl(attribute.value);
}

bool namesScriptUrl(std::string_view value) {
  const std::string letters = urlLetters(value);
  return letters.find("javascript:") != std::string::npos ||
         letters.find("vbscript:") != std::string::npos;
}

bool holdsScriptAttribute(html::Node element) {
  for (std::size_t i = 0; i < element.attributeCount(); ++i) {
    if (isScriptAttribute(element, element.attributeAt(i))) return true;
  }
  return false;
}

}  // namespace pagequilt::book
