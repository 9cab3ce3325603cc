/*
 * Compares downloadNameKey with the expected key for a table of URLs. Ordinary names come back
 * decoded, without query or fragment, and URLs that name no file give "index.html". Names holding
 * unusual bytes all give the one key "\x01", so gathering treats them as sharing a name and runs
 * them one after another.
 */
#include "pictures/download_names.h"

#include <gtest/gtest.h>

#include <string>

namespace pagequilt {
namespace {

struct NameCase {
  const char* what;
  const char* url;
  // The expected key. "\x01" cannot be mistaken for an ordinary name, because a name that holds a
  // control byte is itself unusual.
  const char* key;
};

TEST(DownloadNameKeyTest, KeyIsTheNameWgetSavesUnder) {
  const NameCase cases[] = {
      {"last path segment", "http://h/img/a.png", "a.png"},
      {"directories do not count", "http://h:8080/x/y/z/a.png", "a.png"},
      {"query dropped, so names that differ only there share a key", "http://h/a.png?v=2", "a.png"},
      {"a slash in the query is not a segment", "http://h/a.png?from=x/y.png", "a.png"},
      {"fragment dropped", "http://h/a.png#part", "a.png"},
      {"percent-escapes decoded as wget decodes them", "http://h/my%20pic.png", "my pic.png"},
      {"letter case kept", "http://h/A.PNG", "A.PNG"},
      {"directory URL", "http://h/img/", "index.html"},
      {"host alone", "http://h", "index.html"},
      {"host alone with a query", "http://h?x=/a.png", "index.html"},
      {"dot segment names a directory", "http://h/img/..", "index.html"},
      {"without a scheme the host ends at the first slash", "docs/local.gif", "local.gif"},
      {"without a scheme and without a slash", "example.org", "index.html"},
      {"an escaped slash is unusual", "http://h/a%2Fb.png", "\x01"},
      {"a control byte is unusual", "http://h/a%01.png", "\x01"},
      {"a literal percent is unusual", "http://h/a%25.png", "\x01"},
      {"a byte above 127 is unusual", "http://h/caf\xc3\xa9.png", "\x01"},
  };
  for (const NameCase& c : cases) {
    // Names the row in a failure message, since all rows share one assertion.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.key, downloadNameKey(c.url));
  }
}

}  // namespace
}  // namespace pagequilt
