/*
 * Pins down the URL helpers with tables of inputs and exact results, odd inputs included. The
 * table loops name the row that fails, by a trace or a message, and but for one ASSERT they go on
 * to the next row. splitPageUrl is also compared on random strings with a Boost regular expression
 * that serves as the reference, and resolveRelativeUrl gets one huge input that tests its running
 * time.
 */
#include "core/url.h"

#include <gtest/gtest.h>

#include <boost/regex.hpp>
#include <iterator>
#include <random>
#include <string>

#include "support/link_oracle.h"

namespace pagequilt {
namespace {

TEST(IsRemoteReference, SchemeDecidesOnlyOutsideRemoteMode) {
  struct Case {
    const char* reference;
    bool remoteMode;
    bool remote;
  };
  const Case cases[] = {
      {"http://", false, false},  // 7 characters: too short to be a URL
      {"http://a", false, true},
      {"https://", false, true},
      {"https:/x.html", false, false},
      {"HTTP://example.com/p.html", false, false},
      {"Https://example.com/p.html", false, false},
      {"ftp://example.com/p.html", false, false},
      {"docs/p1.html", false, false},
      {"p2.html", true, true},
      {"", true, true},
      {"HTTP://example.com/p.html", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.remote, isRemoteReference(c.reference, c.remoteMode))
        << c.reference << " remoteMode=" << c.remoteMode;
  }
}

TEST(UrlTest, AbsoluteUrlsAndHttpPrefixes) {
  struct Case {
    const char* text;
    bool absolute;
    bool http;
  };
  const Case cases[] = {
      {"http://h/p.html", true, true}, {"https://h/", true, true},  {"http://", true, true},
      {"http:/h", false, true},        {"httpd.html", false, true}, {"HTTP://h/", false, false},
      {"ftp://h/", false, false},      {"htt", false, false},       {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.absolute, isAbsoluteUrl(c.text));
    EXPECT_EQ(c.http, startsWithHttp(c.text));
  }
}

TEST(UrlTest, SplitAtTheLastSeparatorAndJoinAgain) {
  struct Case {
    const char* text;
    char separator;
    bool split;
    const char* head;
    const char* tail;
  };
  const Case cases[] = {
      {"a/b/c.html", '/', true, "a/b", "c.html"},
      {"c.html", '/', false, "", ""},
      {"/c.html", '/', true, "", "c.html"},
      {"dir/", '/', true, "dir", ""},
      {"/", '/', true, "", ""},
      {"", '/', false, "", ""},
      {"http://h/a", '/', true, "http://h", "a"},
      {"a\\b/c", '\\', true, "a", "b/c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<PathSplit> split = splitAtLast(c.text, c.separator);
    // Past this line the result and the row agree, so the branch below is taken just for rows that
    // expect no split; their head and tail are placeholders and are not compared.
    ASSERT_EQ(c.split, split.has_value());
    if (!split) {
      EXPECT_EQ(c.text, lastSegment(c.text, c.separator));
      continue;
    }
    EXPECT_EQ(c.head, split->head);
    EXPECT_EQ(c.tail, split->tail);
    EXPECT_EQ(c.tail, lastSegment(c.text, c.separator));
    // Joining must undo the split even when a part is empty: "/" splits into "" and "", and the
    // separator put between them gives "/" again.
    EXPECT_EQ(c.text, joinPath(split->head, split->tail, c.separator));
  }
  // joinPath adds one separator and merges none that are there: "a/" + "/" + "/b" is "a///b". An
  // empty part does not suppress it either.
  EXPECT_EQ("/p.html", joinPath("", "p.html"));
  EXPECT_EQ("http://x.html", joinPath("http:/", "x.html"));
  EXPECT_EQ("a///b", joinPath("a/", "/b"));
  EXPECT_EQ("tmp/", joinPath("tmp", ""));
}

TEST(ResolveRelativeUrl, WalksUpOneLevelPerLeadingDots) {
  struct Case {
    const char* reference;
    const char* base;
    const char* url;
  };
  const Case cases[] = {
      {"p2.html", "http://h/a/b", "http://h/a/b/p2.html"},
      {"../c.html", "http://h/a/b", "http://h/a/c.html"},
      {"../../c.html", "http://h/a/b", "http://h/c.html"},
      {"/abs.html", "http://h/a/b", "http://h/a/b//abs.html"},
      {"sub/../x.html", "http://h/a", "http://h/a/sub/../x.html"},
      // The walk does not stop at the host: it cuts into the scheme's "//".
      {"../x.html", "http://h", "http://x.html"},
      {"../../../x.html", "http://h/a", "http:/x.html"},
      // Only the two dots are tested; the third character goes whatever it is.
      {"..x/y.html", "http://h/a/b", "http://h/a//y.html"},
      {"...html", "http://h/a/b", "http://h/a/html"},
      // A bare ".." leaves an empty reference and a URL that ends with "/".
      {"..", "http://h/a/b", "http://h/a/"},
      {"../..", "http://h/a/b", "http://h/"},
      {"../p.html", "nohost", "nohost/p.html"},
      {"p.html", "", "/p.html"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.url, resolveRelativeUrl(c.reference, c.base)) << c.reference << " on " << c.base;
  }
}

// A hostile page can give a next link of millions of "../"; a walk whose steps
// cost the length of the rest would run for minutes (the test timeout).
TEST(ResolveRelativeUrl, WalkOfMillionsOfStepsEnds) {
  std::string reference;
  // This makes 10.5 million characters. Copying the rest at each step would move about 18 trillion
  // characters in all.
  for (int step = 0; step < 3'500'000; ++step) reference += "../";
  EXPECT_EQ("http:/p.html", resolveRelativeUrl(reference + "p.html", "http://h/a/b"));
}

// The name must not be empty, or both parts come back empty. With no path the last slash is the
// second one of "//", hence "http:/" and "h".
TEST(UrlTest, SplitPageUrlGivesTheBaseAndTheNameWgetSaves) {
  struct Case {
    const char* what;
    std::string url;
    const char* base;
    const char* name;
  };
  const Case cases[] = {
      {"page", "http://h/a/p1.html", "http://h/a", "p1.html"},
      {"query and fragment stay in the name", "http://h/a/p.html?next=1#top", "http://h/a",
       "p.html?next=1#top"},
      {"a slash in the query splits there", "http://h/p.html?to=/", "", ""},
      {"trailing slash: no name", "http://h/a/", "", ""},
      {"no slash", "p.html", "", ""},
      {"host alone", "http://h", "http:/", "h"},
      {"a line break ends the name", "http://h/a/p2\n/", "http://h/a", "p2"},
      {"so does a CR", "http://h/a/p2\rx/", "http://h/a", "p2"},
      {"but not the LF of CR LF", "http://h/a/p2\r\n/", "http://h/a", "p2"},
      {"a line break at the end stays", "http://h/a/p2\n", "http://h/a", "p2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PathSplit split = splitPageUrl(c.url);
    EXPECT_EQ(c.base, split.head);
    EXPECT_EQ(c.name, split.tail);
  }
}

// The pattern splitPageUrl is equivalent to, applied by Boost itself.
bool boostPageUrlSplit(const std::string& url, std::string* base, std::string* name) {
  // In Boost "$" also matches before a line break inside the text, but not between CR and LF. So
  // for "p2\r\n/" the last slash has no name after it, the search falls back to the slash before,
  // and the name ends ahead of the CR.
  static const boost::regex lastSlash("(.*)/([^/]+)$");
  boost::smatch parts;
  try {
    if (boost::regex_search(url, parts, lastSlash)) {
      *base = parts[1].str();
      *name = parts[2].str();
    } else {
      base->clear();
      name->clear();
    }
  } catch (const std::runtime_error&) {
    // Boost throws when a match takes too many steps. False means that there is no answer to
    // compare, unlike "no match", which returns true with both strings empty.
    return false;
  }
  return true;
}

TEST(UrlTest, SplitPageUrlAgreesWithTheBoostPattern) {
  // The slash is listed twice to be drawn more often. The null character needs the std::string
  // constructor, since a literal "\0" would be read as an empty string.
  const std::string pieces[] = {
      "/", "/", "http://h",           "a",    "p.html", "\n", "\r", "\f", "\r\n", "\v",
      "?", "#", std::string(1, '\0'), "\x85", "..",     " "};
  // The fixed seed and the plain "%" give the same URLs on every run, so a mismatch can be
  // reproduced.
  std::mt19937 random(11);
  int mismatches = 0;
  // Ten mismatches end the loop, so that a broken splitPageUrl does not flood the log.
  for (int round = 0; round < 20000 && mismatches < 10; ++round) {
    std::string url;
    // Takes 0 to 11 pieces, so the empty URL is tried too.
    for (int n = static_cast<int>(random() % 12); n > 0; --n) {
      url += pieces[random() % std::size(pieces)];
    }
    std::string base, name;
    if (!boostPageUrlSplit(url, &base, &name)) continue;
    PathSplit split = splitPageUrl(url);
    if (split.head != base || split.tail != name) {
      ++mismatches;
      ADD_FAILURE() << "url: " << test::printable(url) << "\nBoost: " << test::printable(base)
                    << " | " << test::printable(name)
                    << "\nsplitPageUrl: " << test::printable(std::string(split.head)) << " | "
                    << test::printable(std::string(split.tail));
    }
  }
}

TEST(UrlTest, NormalizedUrlDropsTheFragmentAndDotSegmentsOfThePathOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://h/a/./b/../c.html#top", "http://h/a/c.html"},
      {"http://h/x/../c.html?page=../2#f", "http://h/c.html?page=../2"},
      {"http://h", "http://h"},
      {"http://h?q=/./", "http://h?q=/./"},
      {"https://h/a/..", "https://h/"},
      {"/a/../b", "/b"},
      {"", ""},
  };
  for (const auto& [url, normalized] : cases) {
    EXPECT_EQ(normalized, normalizedUrl(url)) << url;
  }
}

// A ".." takes away the segment before it, even an empty one: in "//a//../b" it removes the second
// slash after "a", giving "//a/b". At the root it has nothing to remove, so surplus ones vanish,
// whereas resolveRelativeUrl cuts on into the host.
TEST(RemoveDotSegments, FollowsTheStandardAlgorithm) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b/c/./../../g", "/a/g"},
      {"mid/content=5/../6", "mid/6"},
      {"/a/b/../../../c", "/c"},
      {"/a/./b/.", "/a/b/"},
      {"/a/b/..", "/a/"},
      {"/..", "/"},
      {"../../x", "x"},
      {"./x/.", "x/"},
      {".", ""},
      {"..", ""},
      {"", ""},
      {"/", "/"},
      {"//a//../b", "//a/b"},
      {"/a/..b/.c/c.", "/a/..b/.c/c."},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(expected, removeDotSegments(path)) << path;
  }
}

}  // namespace
}  // namespace pagequilt
