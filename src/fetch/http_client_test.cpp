// The parts of the download messages that come from outside: sizes, the
// server's status line, and curl's error texts.
#include "fetch/http_client.h"

#include <gtest/gtest.h>

namespace pagequilt {
namespace {

// A larger unit is used only when it divides the size exactly. 2^30 + 1024 bytes is no whole
// number of MiB, so it is written as 1048576 + 1 = 1048577 KiB, and 1000 stays in bytes. Zero,
// which every unit divides, is still "0 bytes", and 1 alone takes the singular.
TEST(HttpClientMessages, SizesAreWrittenInTheirLargestWholeUnit) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {std::int64_t{1} << 30, "1 GiB"},
      {std::int64_t{3} << 30, "3 GiB"},
      {std::int64_t{1} << 20, "1 MiB"},
      {(std::int64_t{1} << 30) + 1024, "1048577 KiB"},
      {64 * 1024, "64 KiB"},
      {1000, "1000 bytes"},
      {1, "1 byte"},
      {0, "0 bytes"}};
  for (const auto& [bytes, text] : cases) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(text, sizeText(bytes));
  }
}

struct StatusCase {
  const char* what;
  long status;
  std::string reason;
  std::string text;
};

// Of an escape sequence only the ESC byte goes, so "[31m" stays as harmless text. Blanks are
// trimmed after the dropping: without its two last bytes "Nicht gefunden " ends in a space, which
// the expected text lacks. The cut at 80 counts the reason alone, not "HTTP 502 ".
TEST(HttpClientMessages, TheStatusKeepsOnlyAPrintableReason) {
  const StatusCase cases[] = {
      {"the usual reason", 404, "Not Found", "HTTP 404 Not Found"},
      {"no reason (HTTP/2 sends none)", 500, "", "HTTP 500"},
      {"blanks around it", 503, "  Service Unavailable ", "HTTP 503 Service Unavailable"},
      {"control bytes and escapes are dropped", 418, "I'm\x1b[31m a\r\n teapot\x7f",
       "HTTP 418 I'm[31m a teapot"},
      {"bytes beyond ASCII are dropped", 404, "Nicht gefunden \xc3\xa4", "HTTP 404 Nicht gefunden"},
      {"a reason of a megabyte is cut", 502, std::string(1 << 20, 'x'),
       "HTTP 502 " + std::string(80, 'x')},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.text, httpStatusText(c.status, c.reason));
  }
}

struct ErrorCase {
  const char* what;
  const char* generic;
  const char* detail;
  const char* text;
};

// What follows the colon in the detail is added, or the whole detail when it has none. Nothing is
// added when that part equals the generic text, as after "0 ms: ", or is blank, as after "odd: ".
TEST(HttpClientMessages, CurlsDetailIsAddedWhereItSaysMore) {
  const ErrorCase cases[] = {
      {"a reset", "Failure when receiving data from the peer",
       "Recv failure: Connection reset by peer",
       "Failure when receiving data from the peer: Connection reset by peer"},
      {"the detail repeats the generic text behind the host", "Couldn't connect to server",
       "Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server",
       "Couldn't connect to server"},
      {"a detail without a colon", "Server returned nothing (no headers, no data)",
       "Empty reply from server",
       "Server returned nothing (no headers, no data): Empty reply from server"},
      {"no detail", "Couldn't resolve host name", "", "Couldn't resolve host name"},
      {"a detail that ends in a colon", "Some error", "odd: \n", "Some error"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.text, curlErrorText(c.generic, c.detail));
  }
}

}  // namespace
}  // namespace pagequilt
