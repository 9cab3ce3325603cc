/*
 * Checks URI resolution, the way from a path to a file: URL and back, origins and escaping against
 * literal expected strings. The two table tests send each row through the same calls and name the
 * input of a row that fails. The tests share no state and can run in any order.
 */
#include "core/uri.h"

#include <gtest/gtest.h>

namespace pagequilt {
namespace {

// The normal and abnormal examples of RFC 3986, section 5.4, and what
// browsers add to them.
TEST(UriTest, ResolvesReferencesAsBrowsersDo) {
  // The base has a query and a ";" in its last segment, so the rows show what each kind of
  // reference replaces: "g" replaces "d;p?q", "?y" keeps "d;p", and "#s" keeps the query too.
  const std::string base = "http://a/b/c/d;p?q";
  struct Case {
    const char* reference;
    const char* expected;
  } cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g/"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {";x", "http://a/b/c/;x"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {"./../g", "http://a/b/g"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"http:g", "http://a/b/c/g"},
      {"  g\n.html ", "http://a/b/c/g.html"},
      {"..\\g", "http://a/b/g"},
      {"a b:c", "http://a/b/c/a b:c"},
      {"HTTPS://Example.org", "https://Example.org/"},
      {"mailto:x@y", "mailto:x@y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(c.expected, resolveUri(base, c.reference));
  }
}

TEST(UriTest, FileUrisCarryAnyPathThere_AndBack) {
  // The "%41" belongs to the file's name: its "%" becomes "%25", so decoding once gives "%41" back
  // and not "A".
  const std::string path = "/tmp/a b/%41#?/\xC3\xA9.html";
  const std::string uri = fileUriFromPath(path);
  EXPECT_EQ("file:///tmp/a%20b/%2541%23%3F/%C3%A9.html", uri);
  EXPECT_EQ(path, pathFromFileUri(uri));
  // The first ".." leaves the "%41#?" directory and the second "a b", which ends in /tmp.
  EXPECT_EQ("/tmp/x y.html", pathFromFileUri(resolveUri(uri, "../../x%20y.html?q#f")));
}

TEST(UriTest, OriginTellsHostsApart) {
  EXPECT_EQ("http://example.org", uriOrigin("HTTP://Example.ORG/a?b#c"));
  EXPECT_NE(uriOrigin("http://example.org/"), uriOrigin("http://example.org:8080/"));
  EXPECT_EQ("file://", uriOrigin("file:///x"));
  EXPECT_EQ("http://h/p?q", withoutFragment("http://h/p?q#f#g"));
}

TEST(UriTest, BytesNoUriHoldsAreEscapedAndNothingElse) {
  const struct {
    const char* uri;
    const char* escaped;
  } cases[] = {
      {"http://h/p?q=<script>", "http://h/p?q=%3Cscript%3E"},
      {"http://h/a b\t\"{|}^`\\", "http://h/a%20b%09%22%7B%7C%7D%5E%60%5C"},
      {"http://h/100%25/%zz/%4", "http://h/100%25/%25zz/%254"},
      {"http://h/%", "http://h/%25"},
      {"http://h/caf\xC3\xA9?a=1&b=[2]#x", "http://h/caf\xC3\xA9?a=1&b=[2]#x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.escaped, withInvalidBytesEscaped(c.uri)) << c.uri;
    // A second pass must change nothing: the "%25" made from a lone "%" is itself a valid escape.
    EXPECT_EQ(c.escaped, withInvalidBytesEscaped(c.escaped)) << "escaped once only";
  }
}

}  // namespace
}  // namespace pagequilt
