/*
 * Turns a Retry-After value into a wait: blanks are trimmed, digits alone are taken as seconds,
 * and anything else is tried as a date and measured against the caller's clock.
 */
#include "fetch/retry_after.h"

#include <cstring>
#include <string>

namespace pagequilt {
namespace {

std::optional<std::time_t> httpDate(const std::string& text) {
  static const char* const kForms[] = {
      "%a, %d %b %Y %H:%M:%S GMT",  // IMF-fixdate
      "%A, %d-%b-%y %H:%M:%S GMT",  // RFC 850
      "%a %b %e %H:%M:%S %Y",       // asctime
  };
  for (const char* form : kForms) {
    std::tm time{};
    const char* end = strptime(text.c_str(), form, &time);
    // The form must use up the whole value, so a date with text after it is refused; timegm reads
    // the fields as UTC, whatever the local zone.
    if (end != nullptr && *end == '\0') return timegm(&time);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::chrono::seconds> retryAfterWait(std::string_view value, std::time_t now) {
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  if (value.find_first_not_of("0123456789") == std::string_view::npos) {
    // More digits than any real wait: as long as the longest.
    if (value.size() > 9) return std::chrono::seconds(999999999);
    // At most nine digits get here, so stoll cannot overflow.
    return std::chrono::seconds(std::stoll(std::string(value)));
  }
  const std::optional<std::time_t> date = httpDate(std::string(value));
  if (!date) return std::nullopt;
  return std::chrono::seconds(*date > now ? *date - now : 0);
}

}  // namespace pagequilt
