/*
 * Runs the link patterns through Boost.Regex to give reference results, and makes text printable
 * for display. Both regex functions report a match that Boost abandons as false and leave the
 * output untouched.
 */
#include "support/link_oracle.h"

#include <boost/regex.hpp>
#include <cstdio>
#include <stdexcept>

#include "merge/link_patterns.h"

namespace pagequilt::test {
namespace {

constexpr auto kFlags = boost::regex::perl | boost::regex::icase;

}  // namespace

bool boostNextLink(const std::string& text, std::optional<std::string>* target) {
  // Compiled once, on the first call, and outside the try block: an invalid pattern throws to the
  // caller instead of passing for input that is too complex.
  static const boost::regex pattern(kNextLinkPattern, kFlags);
  boost::smatch match;
  try {
    if (!boost::regex_match(text, match, pattern)) {
      target->reset();
    } else {
      *target = match[1].str();
    }
  } catch (const std::runtime_error&) {
    return false;
  }
  return true;
}

bool boostRewrite(const std::string& body, std::string* rewritten) {
  static const boost::regex pattern(kPageLinkPattern, kFlags);
  try {
    *rewritten =
        boost::regex_replace(body, pattern, std::string(kPageLinkFormat), boost::format_all);
  } catch (const std::runtime_error&) {
    return false;
  }
  return true;
}

std::string printable(const std::string& text) {
  std::string shown;
  // Unsigned, so that byte 0xE9 prints as \xE9; a negative char would be widened and print as
  // FFFFFFE9.
  for (unsigned char c : text) {
    if (c == '\n') {
      shown += "\\n";
    } else if (c < 0x20 || c >= 0x7f) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", c);
      shown += code;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

}  // namespace pagequilt::test
