#include "book/toc/page_titles.h"

#include <array>
#include <optional>
#include <vector>

namespace pagequilt::book {
namespace {

// What documentation generators put between a page's title and the
// manual's: spaced dashes, bars, middle dots, guillemets and colons.
constexpr std::array<std::string_view, 8> kSeparators = {" \u2014 ", " \u2013 ", " - ",  " | ",
                                                         " \u00b7 ", " \u00bb ", " :: ", ": "};
// texinfo's "Node (Manual)".
constexpr std::string_view kParenthesis = " (";

constexpr std::size_t kMaxTitle = 1024;
constexpr std::size_t kMaxCuts = 8;

bool isSpaceOnly(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

bool isOpening(char c) { return c == '(' || c == '[' || c == '{'; }
bool isClosing(char c) { return c == ')' || c == ']' || c == '}'; }

// How many bracket pairs stand open before each byte of the text: a title is
// never cut inside a pair ("Preface (GNU Octave (version 7.3.0))").
std::vector<int> bracketDepths(std::string_view text) {
  std::vector<int> depths(text.size() + 1, 0);
  int depth = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    depths[at] = depth;
    if (isOpening(text[at])) ++depth;
    if (isClosing(text[at]) && depth > 0) --depth;
  }
  depths[text.size()] = depth;
  return depths;
}

// Where the " (" stands that opens the pair the final ")" closes, if the
// brackets of the text pair up.
std::optional<std::size_t> openingOfFinalBracket(std::string_view text,
                                                 const std::vector<int>& depths) {
  if (!text.ends_with(")") || depths.back() != 0) return std::nullopt;
  const int depth = depths[text.size() - 1] - 1;
  for (std::size_t at = text.size() - 1; at-- > 0;) {
    if (text[at] == '(' && depths[at] == depth) {
      if (at == 0 || text[at - 1] != ' ') return std::nullopt;
      return at - 1;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> PageTitles::add(std::string_view text) {
  if (text.size() > kMaxTitle) return std::nullopt;
  Title title{std::string(text), {}};
  if (!text.empty()) ++titled_;
  const std::vector<int> depths = bracketDepths(text);
  for (std::string_view separator : kSeparators) {
    for (std::size_t at = text.find(separator); at != std::string_view::npos;
         at = text.find(separator, at + 1)) {
      const std::size_t end = at + separator.size();
      if (at == 0 || end >= text.size() || title.cuts.size() + 2 > kMaxCuts) continue;
      if (depths[at] != 0 || depths.back() != 0) continue;
      const auto begin = static_cast<std::uint32_t>(at);
      const auto after = static_cast<std::uint32_t>(end);
      title.cuts.push_back({begin, after, true, 0});
      title.cuts.push_back({begin, after, false, 0});
    }
  }
  if (title.cuts.size() < kMaxCuts) {
    const std::optional<std::size_t> at = openingOfFinalBracket(text, depths);
    if (at && *at > 0 && *at + kParenthesis.size() + 1 < text.size()) {
      title.cuts.push_back({static_cast<std::uint32_t>(*at),
                            static_cast<std::uint32_t>(*at + kParenthesis.size()), true, 0});
    }
  }
  for (Cut& cut : title.cuts) {
    cut.fingerprint = fingerprintOf(part(title, cut), cut.suffix ? 1 : 2);
    counts_.set(cut.fingerprint, counts_.find(cut.fingerprint).value_or(0) + 1);
  }
  titles_.push_back(std::move(title));
  return titles_.size() - 1;
}

// The separator goes with the part: " — Foo 2.1 documentation", "Foo Manual: ".
std::string PageTitles::part(const Title& title, const Cut& cut) const {
  return cut.suffix ? title.text.substr(cut.begin) : title.text.substr(0, cut.end);
}

bool PageTitles::repeated(const Cut& cut) const {
  const std::size_t count = counts_.find(cut.fingerprint).value_or(0);
  return count >= 2 && count * 2 > titled_;
}

std::string PageTitles::entryTitle(std::size_t number) const {
  const Title& title = titles_.at(number);
  std::size_t begin = 0;
  std::size_t end = title.text.size();
  // The longest repeated suffix first, then the longest repeated prefix
  // that leaves something between them.
  for (const Cut& cut : title.cuts) {
    if (cut.suffix && cut.begin < end && repeated(cut)) end = cut.begin;
  }
  for (const Cut& cut : title.cuts) {
    if (!cut.suffix && cut.end > begin && cut.end < end && repeated(cut) &&
        !isSpaceOnly(std::string_view(title.text).substr(cut.end, end - cut.end))) {
      begin = cut.end;
    }
  }
  return title.text.substr(begin, end - begin);
}

std::optional<std::string> PageTitles::manualTitle() const {
  std::optional<std::string> best;
  std::size_t bestCount = 0;
  for (const Title& title : titles_) {
    for (const Cut& cut : title.cuts) {
      const std::size_t count = counts_.find(cut.fingerprint).value_or(0);
      if (!repeated(cut) || count <= bestCount) continue;
      bestCount = count;
      best = cut.suffix ? title.text.substr(cut.end) : title.text.substr(0, cut.begin);
      if (cut.suffix && title.text.ends_with(")") &&
          std::string_view(title.text).substr(cut.begin, cut.end - cut.begin) == kParenthesis) {
        best->pop_back();
      }
    }
    if (best) break;  // the first titled page that has the part names it
  }
  return best;
}

}  // namespace pagequilt::book
