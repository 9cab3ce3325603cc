// A light scan for the start tags of a few elements and their attributes, as
// the HTML tokenizer reads them (quoted and unquoted values, any letter case,
// comments in all their forms skipped, a tag running to the '>' that ends it
// outside quoted values), without building a tree: for the default mode,
// which treats pages as text and must stay free of the parser's cost.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pagequilt::html {

struct StartTag {
  std::string name;  // lower case
  // Names in lower case, values as written without their quotes; a name
  // written twice keeps its first value.
  std::vector<std::pair<std::string, std::string>> attributes;

  const std::string* attribute(std::string_view name) const;
};

// The start tags of the named elements (lower-case names), in text order.
std::vector<StartTag> scanStartTags(std::string_view text,
                                    const std::vector<std::string_view>& names);

}  // namespace pagequilt::html
