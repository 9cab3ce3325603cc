/*
 * Searches text without regard to A-Z case by lowering one byte at a time as it compares, so the
 * text is not copied. Both searches look for a needle byte that has no case, let memchr or memrchr
 * jump to it, and then check the whole needle there. Only the text is lowered in comparisons, so a
 * needle with a capital letter matches nothing.
 */
#include "core/text.h"

#include <algorithm>
#include <cstring>

namespace pagequilt {
namespace {

bool isLowerLetter(char c) { return c >= 'a' && c <= 'z'; }

// A needle character that is not a letter matches one byte value only, so
// candidates can be found with memchr; needles made of letters alone fall back
// to a plain scan.
std::size_t anchorIndex(std::string_view needle) {
  // For "<a" the anchor is 0; for "a=" it is 1, the first byte that is not a letter.
  for (std::size_t i = 0; i < needle.size(); ++i) {
    if (!isLowerLetter(needle[i])) return i;
  }
  return std::string_view::npos;
}

}  // namespace

std::string lowerCopy(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = lowerAscii(c);
  return lowered;
}

bool hasAtIgnoringCase(std::string_view text, std::size_t position, std::string_view needle) {
  // The position is tested first, as the subtraction would otherwise wrap around. An empty needle
  // matches at any position up to the text's end.
  if (position > text.size() || text.size() - position < needle.size()) return false;
  for (std::size_t i = 0; i < needle.size(); ++i) {
    if (lowerAscii(text[position + i]) != needle[i]) return false;
  }
  return true;
}

bool equalsIgnoringCase(std::string_view text, std::string_view needle) {
  return text.size() == needle.size() && hasAtIgnoringCase(text, 0, needle);
}

bool allDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::size_t findIgnoringCase(std::string_view text, std::string_view needle, std::size_t from) {
  if (from > text.size() || text.size() - from < needle.size()) return std::string_view::npos;
  const std::size_t lastStart = text.size() - needle.size();
  const std::size_t anchor = anchorIndex(needle);
  if (anchor == std::string_view::npos) {
    for (std::size_t start = from; start <= lastStart; ++start) {
      if (hasAtIgnoringCase(text, start, needle)) return start;
    }
    return std::string_view::npos;
  }
  std::size_t start = from;
  while (start <= lastStart) {
    // The range covers the anchors of the remaining starts and no more. For "a=" in "bA=",
    // lastStart is 1, two bytes are searched from index 1, the hit at 2 gives start 1, and the
    // needle matches there.
    const char* hit = static_cast<const char*>(
        std::memchr(text.data() + start + anchor, needle[anchor], lastStart - start + 1));
    if (hit == nullptr) return std::string_view::npos;
    start = static_cast<std::size_t>(hit - text.data()) - anchor;
    if (hasAtIgnoringCase(text, start, needle)) return start;
    ++start;
  }
  return std::string_view::npos;
}

std::size_t rfindIgnoringCase(std::string_view text, std::string_view needle, std::size_t from) {
  if (text.size() < needle.size()) return std::string_view::npos;
  const std::size_t anchor = anchorIndex(needle);
  // Candidate starts lie in [0, end).
  std::size_t end = std::min(from, text.size() - needle.size()) + 1;
  while (end > 0) {
    std::size_t start = end - 1;
    if (anchor != std::string_view::npos) {
      // The first end bytes from the anchor on belong to starts 0 to end - 1, so a hit less the
      // anchor is a valid start.
      const void* hit = memrchr(text.data() + anchor, needle[anchor], end);
      if (hit == nullptr) return std::string_view::npos;
      start = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) - anchor;
    }
    if (hasAtIgnoringCase(text, start, needle)) return start;
    // Drops the start just tried and those after it; at 0 the loop ends.
    end = start;
  }
  return std::string_view::npos;
}

bool hasToken(std::string_view tokenList, std::string_view token) {
  std::size_t at = 0;
  while (at < tokenList.size()) {
    while (at < tokenList.size() && isHtmlSpace(tokenList[at])) ++at;
    std::size_t end = at;
    while (end < tokenList.size() && !isHtmlSpace(tokenList[end])) ++end;
    // White space at the end of the list leaves an empty word, which is passed over, so an empty
    // token is not found.
    if (end > at && equalsIgnoringCase(tokenList.substr(at, end - at), token)) return true;
    at = end;
  }
  return false;
}

}  // namespace pagequilt
