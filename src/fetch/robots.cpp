/*
 * Reads a robots.txt line by line into two rule sets, one for groups that name the agent and one
 * for "*", and returns the one that applies. allows then tries a path against the kept rules and
 * lets the longest matching pattern decide. Matching follows all reachable positions side by side
 * instead of backtracking, so its cost stays within pattern length times path length.
 */
#include "fetch/robots.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

namespace pagequilt {
namespace {

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string lowered(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Whether pattern matches the start of path; "*" any run, a final "$" the end.
bool matches(std::string_view pattern, std::string_view path) {
  // Positions of path the pattern so far can reach, as a set of flags.
  std::vector<bool> reach(path.size() + 1, false);
  // Only position 0 is reachable at first, which ties the pattern to the path's beginning.
  reach[0] = true;
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    const char c = pattern[p];
    if (c == '$' && p + 1 == pattern.size()) return reach[path.size()];
    std::vector<bool> next(path.size() + 1, false);
    bool any = false;
    for (std::size_t i = 0; i <= path.size(); ++i) {
      if (!reach[i]) continue;
      if (c == '*') {
        // The lowest reachable position covers all later ones, so the loop can stop here.
        std::fill(next.begin() + static_cast<std::ptrdiff_t>(i), next.end(), true);
        any = true;
        break;
      }
      if (i < path.size() && path[i] == c) {
        next[i + 1] = true;
        any = true;
      }
    }
    if (!any) return false;
    reach = std::move(next);
  }
  return true;
}

struct Line {
  std::string key;
  std::string_view value;
};

std::optional<Line> lineOf(std::string_view line) {
  line = line.substr(0, line.find('#'));
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return Line{lowered(trimmed(line.substr(0, colon))), trimmed(line.substr(colon + 1))};
}

// Whether a User-agent line's product token names the agent.
bool namesAgent(std::string_view value, std::string_view agent) {
  const std::string token = lowered(value.substr(0, value.find_first_of(" /")));
  return token == lowered(agent);
}

}  // namespace

RobotsRules RobotsRules::parse(std::string_view text, std::string_view agent) {
  RobotsRules own;
  RobotsRules anyone;
  bool haveOwn = false;
  bool inOwn = false;
  bool inAnyone = false;
  bool agentsOpen = false;  // the lines so far of the group are User-agent lines
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::optional<Line> line = lineOf(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line) continue;
    if (line->key == "user-agent") {
      // A User-agent line that follows a rule begins a new group; consecutive ones share the
      // group. Lines without a colon, blank ones included, do not end it.
      if (!agentsOpen) inOwn = inAnyone = false;
      agentsOpen = true;
      // haveOwn stays set even if the group brings no rules, so an empty group of the agent's own
      // still shuts out the one for "*".
      if (namesAgent(line->value, agent)) inOwn = haveOwn = true;
      if (line->value == "*") inAnyone = true;
      continue;
    }
    agentsOpen = false;
    RobotsRules* into = inOwn ? &own : inAnyone ? &anyone : nullptr;
    if (into == nullptr) continue;
    if (line->key == "allow" || line->key == "disallow") {
      // An empty Disallow allows everything: no rule.
      if (!line->value.empty()) {
        into->rules_.push_back({std::string(line->value), line->key == "allow"});
      }
    } else if (line->key == "crawl-delay") {
      const double seconds = std::strtod(std::string(line->value).c_str(), nullptr);
      if (seconds > 0) {
        // The cap is applied to the seconds before the cast, so a huge number cannot overflow it;
        // 2.5 becomes 2500 ms.
        into->crawlDelay_ = std::min<std::chrono::milliseconds>(
            std::chrono::milliseconds(static_cast<long long>(
                std::min(seconds, static_cast<double>(kMaxCrawlDelay.count())) * 1000)),
            kMaxCrawlDelay);
      }
    }
  }
  return haveOwn ? own : anyone;
}

bool RobotsRules::allows(std::string_view pathAndQuery) const {
  std::size_t longest = 0;
  bool allowed = true;
  for (const Rule& rule : rules_) {
    if (!matches(rule.pattern, pathAndQuery)) continue;
    const std::size_t length = rule.pattern.size();
    // Lengths are those of the patterns as written, "*" and "$" included. With no match, allowed
    // stays true.
    if (length > longest || (length == longest && rule.allow)) {
      longest = length;
      allowed = rule.allow;
    }
  }
  return allowed;
}

}  // namespace pagequilt
