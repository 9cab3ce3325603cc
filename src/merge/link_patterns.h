// The two link patterns in Boost.Regex Perl syntax (both compiled case-insensitive).
// findNextLink and rewriteLinks apply their meaning by direct position reasoning
// instead of running them, because a backtracking matcher is quadratic or throws
// on real pages; links_differential_test checks both against Boost.Regex.
#pragma once

#include <string_view>

namespace pagequilt {

// The fixed pieces of a link that both patterns look for, in lower case.
inline constexpr std::string_view kLinkOpen = "<a";
inline constexpr std::string_view kHref = "href=\"";
inline constexpr std::string_view kLinkClose = "</a";

// Whole-text match (regex_match); group 1 is the target of the last next link.
inline constexpr char kNextLinkPattern[] = ".*<a.+?href=\"([^\"]+?)\".*?> ?next ?</a ?>.*";

// Searched and replaced over a page body (regex_replace with format_all). The
// two skips stay inside the link's own target, so no text after it is dropped.
inline constexpr char kPageLinkPattern[] =
    "(<a.+?href=\"(?!http|mailto))(?:(?=.)|(?:[^\"]*/))(?:(?=.)|(?:[^\"]+?#))"
    "([^\"(?!#)]+)(\"[^>]*>[^<]+</a.?>)";

// Group 1, "#", group 2, group 3: the skips are dropped.
inline constexpr char kPageLinkFormat[] = "($1#$2$3)";

}  // namespace pagequilt
