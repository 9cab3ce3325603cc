// Locale-independent text helpers for the tag searches and the HTML and URL
// names that ignore letter case. They ignore the case of the letters A to Z
// only; every other byte must match exactly.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace pagequilt {

// The letter lowered when it is one of A to Z; any other byte as it is.
inline char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A copy of the same length in which only the letters A to Z are lowered: the
// text in which the searches below are defined, and the reference the tests
// and fuzz targets hold them to.
std::string lowerCopy(std::string_view text);

// The searches below give the positions that the same searches in
// lowerCopy(text) would give, without making the copy: on a page of many
// megabytes that copy would be the largest allocation of the run.
// `needle` must be in lower case.

// The first occurrence at or after `from`, or npos.
std::size_t findIgnoringCase(std::string_view text, std::string_view needle, std::size_t from = 0);
// The last occurrence that starts at or before `from`, or npos.
std::size_t rfindIgnoringCase(std::string_view text, std::string_view needle,
                              std::size_t from = std::string_view::npos);
// Whether the needle stands at `position`.
bool hasAtIgnoringCase(std::string_view text, std::size_t position, std::string_view needle);
// Whether the text is the needle.
bool equalsIgnoringCase(std::string_view text, std::string_view needle);

inline bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether the text is one or more of the digits 0 to 9 and nothing else.
bool allDigits(std::string_view text);

// HTML's white space: space, tab, line feed, form feed, carriage return.
inline bool isHtmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Whether the list of words separated by HTML white space (a class or rel
// attribute) holds the token, ignoring A-Z case.
bool hasToken(std::string_view tokenList, std::string_view token);

// Whether the text is one of the words of a list.
template <typename Words>
bool isOneOf(std::string_view text, const Words& words) {
  return std::find(std::begin(words), std::end(words), text) != std::end(words);
}

}  // namespace pagequilt
