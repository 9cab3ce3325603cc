// The names resources are stored under in a container that readers open
// on any system: only letters, digits, "-", "_" and "." (anything else, a
// byte of a name in another encoding too, becomes "_"), an extension that
// says the file's media type, and no two names that differ only in case.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace pagequilt::book {

class ResourceNames {
 public:
  // The name for the file first called `name`, whose media type is known;
  // unique among the names given before.
  std::string nameFor(std::string_view name, std::string_view mediaType);

 private:
  std::set<std::string> taken_;  // in lower case
};

}  // namespace pagequilt::book
