#include "html/start_tags.h"

#include <algorithm>

#include "html/markup.h"

namespace pagequilt::html {

const std::string* StartTag::attribute(std::string_view wanted) const {
  for (const auto& [name, value] : attributes) {
    if (name == wanted) return &value;
  }
  return nullptr;
}

// Tags are read as the tokenizer reads them (html/markup): a tag runs to the
// '>' that ends it outside quoted values, so a '<' inside it is part of an
// attribute name and starts no tag of its own.
std::vector<StartTag> scanStartTags(std::string_view text,
                                    const std::vector<std::string_view>& names) {
  std::vector<StartTag> tags;
  std::size_t at = text.find('<');
  while (at != std::string_view::npos) {
    Markup markup = readMarkup(text, at, false);
    if (markup.kind == MarkupKind::kStartTag &&
        std::find(names.begin(), names.end(), markup.name) != names.end()) {
      tags.push_back({std::move(markup.name), std::move(markup.attributes)});
    }
    at = text.find('<', markup.end);
  }
  return tags;
}

}  // namespace pagequilt::html
