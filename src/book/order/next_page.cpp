#include "book/order/next_page.h"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <utility>

#include "book/content/content.h"
#include "core/text.h"
#include "core/uri.h"
#include "merge/next_link.h"

namespace pagequilt::book {
namespace {

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
constexpr std::string_view kRightGuillemet = "\xC2\xBB";

// Blanks around the label and a trailing ":", ">" or "»" (as in "Next >>") go.
std::string_view trimmedLabel(std::string_view label) {
  bool changed = true;
  while (changed && !label.empty()) {
    changed = false;
    if (isHtmlSpace(label.front())) {
      label.remove_prefix(1);
      changed = true;
    } else if (label.starts_with(kNoBreakSpace)) {
      label.remove_prefix(kNoBreakSpace.size());
      changed = true;
    }
    if (label.empty()) break;
    if (isHtmlSpace(label.back()) || label.back() == ':' || label.back() == '>') {
      label.remove_suffix(1);
      changed = true;
    } else if (label.ends_with(kNoBreakSpace) || label.ends_with(kRightGuillemet)) {
      label.remove_suffix(2);
      changed = true;
    }
  }
  return label;
}

bool beginsWithWord(std::string_view title, std::string_view word) {
  while (!title.empty() && isHtmlSpace(title.front())) title.remove_prefix(1);
  if (title.size() < word.size() || !equalsIgnoringCase(title.substr(0, word.size()), word)) {
    return false;
  }
  if (title.size() == word.size()) return true;
  const char after = title[word.size()];
  return !((after >= 'a' && after <= 'z') || (after >= 'A' && after <= 'Z'));
}

bool isLink(html::Node node) { return node.is("a") || node.is("area"); }

// How pages name a neighbour: the rel token, the access key, the word of
// the label.
struct Neighbour {
  std::string_view word;
  char accessKey;
};
constexpr Neighbour kNext{"next", 'n'};
constexpr Neighbour kUp{"up", 'u'};
constexpr Neighbour kPrevious{"previous", 'p'};
constexpr Neighbour kPrev{"prev", 'p'};

// A link around code ("<a><code>next</code></a>") names a command.
bool holdsCode(html::Node link) {
  bool code = false;
  html::walk(link, [&](html::Node node) {
    if (code || !node.isElement()) return false;
    code = node.is("code") || node.is("kbd") || node.is("samp") || node.is("tt");
    return !code;
  });
  return code;
}

bool says(html::Node link, Neighbour neighbour) {
  if (equalsIgnoringCase(trimmedLabel(linkLabel(link)), neighbour.word)) return !holdsCode(link);
  const auto title = link.attribute("title");
  return title && beginsWithWord(*title, neighbour.word);
}

bool isAccessKey(std::optional<std::string_view> key, char lower) {
  return key && key->size() == 1 && ((*key)[0] == lower || (*key)[0] == lower - 'a' + 'A');
}

struct Candidates {
  std::vector<std::string> linkRel, anchorRel, accessKey, label;
  std::vector<std::string> inText;  // links whose words say so in the page's text
};

Candidates collect(const html::Document& page, Neighbour neighbour) {
  Candidates found;
  html::walk(page.root(), [&](html::Node node) {
    if (!node.isElement()) return false;
    const auto href = node.attribute("href");
    if (!href) return true;
    const auto rel = node.attribute("rel");
    const bool relMatches = rel && hasToken(*rel, neighbour.word);
    if (node.is("link") && relMatches) found.linkRel.emplace_back(*href);
    if (!isLink(node)) return true;
    if (relMatches) found.anchorRel.emplace_back(*href);
    if (node.is("a") && isAccessKey(node.attribute("accesskey"), neighbour.accessKey)) {
      found.accessKey.emplace_back(*href);
    }
    // Its words alone make a link a neighbour only in a bar, never in the
    // page's text.
    if (says(node, neighbour))
      (standsInABar(node) ? found.label : found.inText).emplace_back(*href);
    return true;
  });
  return found;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// The candidates of each kind in turn, the head's <link> first or last.
std::vector<std::string> inOrder(Candidates found, bool headFirst) {
  std::vector<std::string> all;
  if (headFirst) append(all, found.linkRel);
  append(all, found.anchorRel);
  append(all, found.accessKey);
  append(all, found.label);
  if (!headFirst) append(all, found.linkRel);
  return all;
}

// The visible links before the head's: where they disagree, the head's
// metadata is the one generators get wrong (LaTeX2HTML names the next
// sibling there first, hand-made texi2html templates the index).
std::vector<std::string> visibleFirst(const html::Document& page, Neighbour neighbour) {
  return inOrder(collect(page, neighbour), false);
}

// The next pages the page declares, then, for nextPageCandidates, the one
// the source text's rule finds, but not a link the tree shows in a sentence.
std::pair<std::vector<std::string>, std::vector<std::string>> nextLinks(
    const html::Document& page) {
  Candidates found = collect(page, kNext);
  const std::vector<std::string> inText = found.inText;
  std::pair<std::vector<std::string>, std::vector<std::string>> links;
  links.first = inOrder(std::move(found), false);
  links.second = links.first;
  if (std::optional<std::string> byRule = findNextLink(page.source());
      byRule && std::find(inText.begin(), inText.end(), *byRule) == inText.end()) {
    links.second.push_back(*byRule);
  }
  return links;
}

}  // namespace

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
  if (elements == 1 && picture.valid()) return std::string(picture.attribute("alt").value_or(""));
  return text;
}

std::vector<std::string> declaredNextPages(const html::Document& page) {
  return visibleFirst(page, kNext);
}

std::vector<std::string> previousPageCandidates(const html::Document& page) {
  std::vector<std::string> all = visibleFirst(page, kPrevious);
  append(all, visibleFirst(page, kPrev));
  return all;
}

std::vector<std::string> nextPageCandidates(const html::Document& page) {
  return nextLinks(page).second;
}

std::vector<std::string> parentPageCandidates(const html::Document& page) {
  return inOrder(collect(page, kUp), true);
}

NeighbourLinks neighbourLinksOf(const html::Document& page) {
  NeighbourLinks links;
  std::tie(links.declaredNext, links.nextCandidates) = nextLinks(page);
  links.parentCandidates = parentPageCandidates(page);
  links.firstMenuEntry = firstMenuEntry(page);
  return links;
}

std::vector<std::string> firstMenuEntry(const html::Document& page) {
  std::vector<std::string> entry;
  html::walk(page.root(), [&](html::Node node) {
    if (!entry.empty() || !node.isElement()) return false;
    const auto key = node.attribute("accesskey");
    const auto href = node.attribute("href");
    if (node.is("a") && key && *key == "1" && href) {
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

std::optional<std::string> baseHrefOf(const html::Document& page) {
  std::optional<std::string> href;
  html::walk(page.root(), [&](html::Node node) {
    if (href || !node.isElement()) return false;
    if (node.is("base")) {
      if (const auto value = node.attribute("href")) href = std::string(*value);
    }
    return true;
  });
  return href;
}

std::string baseUri(const std::optional<std::string>& baseHref, const std::string& pageUri) {
  if (!baseHref) return pageUri;
  std::string base = resolveUri(pageUri, *baseHref);
  // A page from the web may not lead its relative references to the
  // reader's own files: it is read as if it named no base.
  if (!isFileUri(pageUri) && isFileUri(base)) return pageUri;
  return base;
}

std::string baseUri(const html::Document& page, const std::string& pageUri) {
  return baseUri(baseHrefOf(page), pageUri);
}

}  // namespace pagequilt::book
