/*
 * Gathers the links by which a page may name the page after it, along with its first menu entry
 * and the base its links are resolved against. One walk in collect sorts the hrefs by the kind of
 * evidence, and the public functions join those groups in a fixed order, declared relations first.
 * The hrefs are returned as the page writes them, so a caller has to resolve them, for which
 * baseUri gives the base.
 */
#include "book/next_page.h"

#include <string_view>

#include "core/text.h"
#include "core/uri.h"
#include "merge/next_link.h"

namespace pagequilt::book {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
// In UTF-8 this and the no-break space are two bytes each, which the remove_suffix(2) in
// trimmedLabel relies on.
constexpr std::string_view kRightGuillemet = "\xC2\xBB";

// Blanks around the label and a trailing ":", ">" or "»" (as in "Next >>") go.
std::string_view trimmedLabel(std::string_view label) {
  // Each round takes at most one item off either end, until a round changes nothing: "Next >>"
  // becomes "Next >", "Next " and then "Next". The result is a view into the caller's text and
  // must not outlive it.
  bool changed = true;
  while (changed && !label.empty()) {
    changed = false;
    if (isBlank(label.front())) {
      label.remove_prefix(1);
      changed = true;
    } else if (label.starts_with(kNoBreakSpace)) {
      label.remove_prefix(kNoBreakSpace.size());
      changed = true;
    }
    // The front step may have taken the last character, and back() must not be called on an empty
    // view.
    if (label.empty()) break;
    if (isBlank(label.back()) || label.back() == ':' || label.back() == '>') {
      label.remove_suffix(1);
      changed = true;
    } else if (label.ends_with(kNoBreakSpace) || label.ends_with(kRightGuillemet)) {
      label.remove_suffix(2);
      changed = true;
    }
  }
  return label;
}

bool beginsWithWordNext(std::string_view title) {
  while (!title.empty() && isBlank(title.front())) title.remove_prefix(1);
  if (title.size() < 4 || !equalsIgnoringCase(title.substr(0, 4), "next")) return false;
  if (title.size() == 4) return true;
  // Only an ASCII letter continues the word: "Next: Setup" and "next2" pass, "nexthop" does not.
  const char after = title[4];
  return !((after >= 'a' && after <= 'z') || (after >= 'A' && after <= 'Z'));
}

bool isLink(html::Node node) { return node.is("a") || node.is("area"); }

// The label has to be "next" as a whole once trimmed, while a title need only begin with the word:
// "Next chapter" counts as a title but not as a label.
bool saysNext(html::Node link) {
  if (equalsIgnoringCase(trimmedLabel(linkLabel(link)), "next")) return true;
  const auto title = link.attribute("title");
  return title && beginsWithWordNext(*title);
}

// Each list keeps document order. A link with several signs stands in several lists, so joined
// results can hold the same href more than once.
struct Candidates {
  std::vector<std::string> linkRel, anchorRel, accessKey, label;
};

Candidates collect(const html::Document& page) {
  Candidates found;
  html::walk(page.root(), [&](html::Node node) {
    if (!node.isElement()) return false;
    const auto href = node.attribute("href");
    if (!href) return true;
    const auto rel = node.attribute("rel");
    const bool relNext = rel && hasToken(*rel, "next");
    if (node.is("link") && relNext) found.linkRel.emplace_back(*href);
    if (!isLink(node)) return true;
    if (relNext) found.anchorRel.emplace_back(*href);
    const auto key = node.attribute("accesskey");
    if (node.is("a") && key && (*key == "n" || *key == "N")) found.accessKey.emplace_back(*href);
    if (saysNext(node)) found.label.emplace_back(*href);
    return true;
  });
  return found;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

bool hasToken(std::string_view tokenList, std::string_view token) {
  std::size_t at = 0;
  while (at < tokenList.size()) {
    while (at < tokenList.size() && isBlank(tokenList[at])) ++at;
    std::size_t end = at;
    while (end < tokenList.size() && !isBlank(tokenList[end])) ++end;
    // Whole tokens are compared, so "nextpage" does not hold "next". After trailing blanks at
    // equals end, and that empty stretch is no token.
    if (end > at && equalsIgnoringCase(tokenList.substr(at, end - at), token)) return true;
    at = end;
  }
  return false;
}

std::string linkLabel(html::Node link) {
  std::string text = html::collapsedText(link);
  if (!trimmedLabel(text).empty()) return text;
  html::Node picture;
  int elements = 0;
  html::walk(link, [&](html::Node node) {
    if (!node.isElement()) return false;
    ++elements;
    if (node.is("img")) picture = node;
    return true;
  });
  // The alt text stands in only if the walk counted a single element and it is an img. With more
  // elements the blank or punctuation-only text is returned as it is.
  if (elements == 1 && picture.valid()) return std::string(picture.attribute("alt").value_or(""));
  return text;
}

std::vector<std::string> declaredNextPages(const html::Document& page) {
  Candidates found = collect(page);
  // The groups follow in the same order as in nextPageCandidates, so this list is the beginning of
  // that one, without links known only by their label or title.
  std::vector<std::string> all = std::move(found.linkRel);
  append(all, found.anchorRel);
  append(all, found.accessKey);
  return all;
}

std::vector<std::string> nextPageCandidates(const html::Document& page) {
  Candidates found = collect(page);
  std::vector<std::string> all = std::move(found.linkRel);
  append(all, found.anchorRel);
  append(all, found.accessKey);
  append(all, found.label);
  // The link found by rule goes last, behind everything the page's elements gave.
  if (std::optional<std::string> byRule = findNextLink(page.source())) all.push_back(*byRule);
  return all;
}

std::vector<std::string> firstMenuEntry(const html::Document& page) {
  std::vector<std::string> entry;
  html::walk(page.root(), [&](html::Node node) {
    if (!entry.empty() || !node.isElement()) return false;
    const auto key = node.attribute("accesskey");
    const auto href = node.attribute("href");
    if (node.is("a") && key && *key == "1" && href) {
      // The search starts at the parent, so a menu class on the link itself does not count. A link
      // with key "1" outside such a block is passed over and the walk goes on.
      for (html::Node at = node.parent(); at.valid(); at = at.parent()) {
        const auto classes = at.attribute("class");
        if (classes && (hasToken(*classes, "section-toc") || hasToken(*classes, "mini-toc") ||
                        hasToken(*classes, "menu"))) {
          entry.emplace_back(*href);
          break;
        }
      }
    }
    return true;
  });
  return entry;
}

std::string baseUri(const html::Document& page, const std::string& pageUri) {
  std::string base = pageUri;
  bool found = false;
  html::walk(page.root(), [&](html::Node node) {
    if (found || !node.isElement()) return false;
    if (node.is("base")) {
      if (const auto href = node.attribute("href")) {
        // The first base element with an href wins, and one without is skipped. Its href may be
        // relative, so it is resolved against the page's own URI.
        base = resolveUri(pageUri, *href);
        found = true;
      }
    }
    return true;
  });
  return base;
}

}  // namespace pagequilt::book
