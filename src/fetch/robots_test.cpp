/*
 * Feeds short robots.txt texts through RobotsRules::parse and checks what allows and crawlDelay
 * answer: how competing rules rank, which group is chosen, and what remains when a text holds no
 * usable rule.
 */
#include "fetch/robots.h"

#include <gtest/gtest.h>

namespace pagequilt {
namespace {

TEST(RobotsTest, TheLongestMatchDecidesAndAllowWinsATie) {
  const RobotsRules rules = RobotsRules::parse(
      "User-agent: *\n"
      "Disallow: /private/\n"
      "Allow: /private/open.html\n"
      "Disallow: /*.pdf$\n"
      "Disallow: /search?\n"
      "Disallow: /tie\n"
      "Allow: /tie\n");
  // "/private/open.html" matches patterns of 9 and 18 characters, and the longer one, an Allow,
  // decides.
  const struct {
    const char* path;
    bool allowed;
  } cases[] = {
      {"/", true},
      {"/manual/index.html", true},
      {"/private/", false},
      {"/private/a.html", false},
      {"/private/open.html", true},
      {"/doc/a.pdf", false},
      {"/doc/a.pdf?x", true},
      {"/search?q=1", false},
      {"/search", true},
      {"/tie", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.allowed, rules.allows(c.path));
  }
}

TEST(RobotsTest, TheToolsOwnGroupGoesBeforeTheGroupForAnyone) {
  // Mixed line ends, another letter case, a version after the name and a trailing comment must not
  // hide the group that otherbot and PageQuilt share.
  const std::string text =
      "# comment\n"
      "User-agent: *\r\n"
      "Disallow: /\r\n"
      "\r\n"
      "User-agent: otherbot\n"
      "User-agent: PageQuilt/1.0\n"
      "Disallow: /drafts/ # not yet\n"
      "Crawl-delay: 2.5\n";
  const RobotsRules own = RobotsRules::parse(text);
  EXPECT_TRUE(own.allows("/manual/a.html"));
  EXPECT_FALSE(own.allows("/drafts/a.html"));
  EXPECT_EQ(2500, own.crawlDelay().count());
  // No group names somebot, so it gets the one for "*", which sets no delay.
  const RobotsRules anyone = RobotsRules::parse(text, "somebot");
  EXPECT_FALSE(anyone.allows("/manual/a.html"));
  EXPECT_EQ(0, anyone.crawlDelay().count());
}

TEST(RobotsTest, NothingOrNonsenseAllowsEverything) {
  // A Disallow before the first User-agent line belongs to no group, and a delay that is no number
  // reads as 0.
  for (const char* text : {"", "Disallow: /\n", "User-agent: *\nDisallow:\n",
                           "<html>not found</html>", "User-agent: *\nCrawl-delay: soon\n"}) {
    SCOPED_TRACE(text);
    const RobotsRules rules = RobotsRules::parse(text);
    EXPECT_TRUE(rules.allows("/a.html"));
    EXPECT_EQ(0, rules.crawlDelay().count());
  }
  EXPECT_EQ(std::chrono::milliseconds(kMaxCrawlDelay).count(),
            RobotsRules::parse("User-agent: *\nCrawl-delay: 86400\n").crawlDelay().count());
}

}  // namespace
}  // namespace pagequilt
