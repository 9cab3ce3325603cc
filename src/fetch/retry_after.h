// The Retry-After header of a 429 or 503 answer: a number of seconds
// ("120") or an HTTP date ("Wed, 21 Oct 2026 07:28:00 GMT", also the
// obsolete RFC 850 and asctime forms), as the time to wait from now. Pure.
#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string_view>

namespace pagequilt {

// The longest wait a Retry-After is kept at; a server that asks for more
// has its page count as missing at once.
inline constexpr std::chrono::seconds kMaxRetryAfter{120};

// The wait the value asks for (zero for a date gone by), or nothing when it
// is neither form. now: the time the answer came, as time() gives it.
std::optional<std::chrono::seconds> retryAfterWait(std::string_view value, std::time_t now);

}  // namespace pagequilt
