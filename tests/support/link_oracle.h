// Boost.Regex applying the two link patterns themselves: the reference that
// findNextLink and rewriteLinks are compared with. Boost gives up on input it
// finds too complex; each function then returns false and the case has no answer.
#pragma once

#include <optional>
#include <string>

namespace pagequilt::test {

// Group 1 of kNextLinkPattern matched against the whole text, into *target.
bool boostNextLink(const std::string& text, std::optional<std::string>* target);

// The body after regex_replace of kPageLinkPattern with kPageLinkFormat, into *rewritten.
bool boostRewrite(const std::string& body, std::string* rewritten);

// The text with line breaks, control bytes and bytes above 126 escaped.
std::string printable(const std::string& text);

}  // namespace pagequilt::test
