/*
 * Collects the href values by which a page's tags declare a following page and turns the first one
 * not yet merged into a line of text for the user. Candidates are ranked by kind of declaration
 * before their place in the page. The merge state is only read, so the page at hand must already
 * be in mergedPages for a link to itself to be passed over.
 */
#include "merge/next_page_note.h"

#include <vector>

#include "core/text.h"
#include "fetch/page_source.h"
#include "html/start_tags.h"

namespace pagequilt {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Matches whole words of a blank-separated list: "prev Next" holds it, "nextpage" does not. Null
// means the tag has no rel.
bool relHoldsNext(const std::string* rel) {
  if (rel == nullptr) return false;
  std::size_t at = 0;
  while (at < rel->size()) {
    while (at < rel->size() && isBlank((*rel)[at])) ++at;
    std::size_t end = at;
    while (end < rel->size() && !isBlank((*rel)[end])) ++end;
    // After trailing blanks, at equals the size; substr then gives an empty word, which does not
    // match, and the loop ends.
    if (equalsIgnoringCase(std::string_view(*rel).substr(at, end - at), "next")) return true;
    at = end;
  }
  return false;
}

// The href values of the three kinds of declaration, the kinds in order.
std::vector<std::string> declaredTargets(std::string_view pageText) {
  const std::vector<html::StartTag> tags = html::scanStartTags(pageText, {"link", "a", "area"});
  std::vector<std::string> byLink, byRel, byAccessKey;
  for (const html::StartTag& tag : tags) {
    const std::string* href = tag.attribute("href");
    if (href == nullptr) continue;
    const bool relNext = relHoldsNext(tag.attribute("rel"));
    if (tag.name == "link" && relNext) byLink.push_back(*href);
    if (tag.name != "link" && relNext) byRel.push_back(*href);
    const std::string* key = tag.attribute("accesskey");
    if (tag.name == "a" && key != nullptr && (*key == "n" || *key == "N")) {
      // An <a> that also has rel "next" enters both lists; the repeat changes nothing, as the
      // earlier entry already decided.
      byAccessKey.push_back(*href);
    }
  }
  byLink.insert(byLink.end(), byRel.begin(), byRel.end());
  byLink.insert(byLink.end(), byAccessKey.begin(), byAccessKey.end());
  return byLink;
}

}  // namespace

std::optional<std::string> unseenNextPageNote(std::string_view pageText, const MergeState& state) {
  for (const std::string& target : declaredTargets(pageText)) {
    // Without a "#", find gives npos and the whole target stays; "#part2" leaves nothing and is
    // skipped.
    const std::string page = target.substr(0, target.find('#'));
    if (page.empty() || state.mergedPages.contains(pageIdentity(page, state))) continue;
    return ">> Note: this page names a following page (\"" + target +
           "\") that the \"next\" link rule does not see; --book follows it.\n";
  }
  return std::nullopt;
}

}  // namespace pagequilt
