// robots.txt (RFC 9309) as the tool reads it: the group for its own agent
// name, else the group for "*"; Allow and Disallow rules matched against the
// path and query, the longest match deciding and Allow winning a tie, "*"
// matching any run of characters and a final "$" the end; and Crawl-delay,
// the pause the host asks for between requests. Pure.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace pagequilt {

inline constexpr char kRobotsAgent[] = "pagequilt";
// The most of a robots.txt that is read; the rest is ignored, as RFC 9309 allows.
inline constexpr std::int64_t kMaxRobotsBytes = 512 << 10;
// A longer Crawl-delay is kept at this.
inline constexpr std::chrono::seconds kMaxCrawlDelay{60};

class RobotsRules {
 public:
  // Everything allowed, no delay: a host without a robots.txt.
  RobotsRules() = default;
  // The rules of the text for the agent.
  static RobotsRules parse(std::string_view text, std::string_view agent = kRobotsAgent);

  // pathAndQuery: "/a/b.html?x=1", %XX as the URL writes it.
  bool allows(std::string_view pathAndQuery) const;
  std::chrono::milliseconds crawlDelay() const { return crawlDelay_; }

 private:
  struct Rule {
    std::string pattern;
    bool allow = false;
  };
  std::vector<Rule> rules_;
  std::chrono::milliseconds crawlDelay_{0};
};

}  // namespace pagequilt
