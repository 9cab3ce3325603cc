#include "book/content/content.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

#include "book/content/script_safety.h"
#include "book/order/next_page.h"
#include "core/text.h"

namespace pagequilt::book {
namespace {

bool isBlankOrPunctuation(char c) {
  return std::string_view(" \t\n\r\f[]()|:,.-").find(c) != std::string_view::npos;
}

constexpr std::array<std::string_view, 12> kChainRels = {"next",     "prev",  "previous", "up",
                                                         "home",     "start", "first",    "last",
                                                         "contents", "toc",   "index",    "parent"};

constexpr std::array<std::string_view, 16> kChainLabels = {
    "next",      "prev",          "previous",     "up",
    "home",      "top",           "contents",     "table of contents",
    "toc",       "index",         "back",         "forward",
    "next page", "previous page", "up one level", "main page"};

constexpr std::array<std::string_view, 11> kChainTitleWords = {
    "next",     "previous",          "prev",  "up",        "home", "top",
    "contents", "table of contents", "index", "beginning", "cover"};

// Labels made only of arrows and brackets: "<", ">>", "«", "→", "[ ^ ]".
bool isArrowLabel(std::string_view label) {
  static constexpr std::array<std::string_view, 10> kArrows = {
      "\xC2\xAB",     "\xC2\xBB",     "\xE2\x86\x90", "\xE2\x86\x92", "\xE2\x86\x91",
      "\xE2\x87\x90", "\xE2\x87\x92", "\xE2\x87\x91", "\xE2\x80\xB9", "\xE2\x80\xBA"};
  bool sawArrow = false;
  std::size_t at = 0;
  while (at < label.size()) {
    const char c = label[at];
    if (c == '<' || c == '>' || c == '^') {
      sawArrow = true;
      ++at;
      continue;
    }
    if (isBlankOrPunctuation(c)) {
      ++at;
      continue;
    }
    const auto arrow = std::find_if(kArrows.begin(), kArrows.end(), [&](std::string_view a) {
      return label.substr(at).starts_with(a);
    });
    if (arrow != kArrows.end()) {
      sawArrow = true;
      at += arrow->size();
      continue;
    }
    if (label.substr(at).starts_with("\xC2\xA0")) {
      at += 2;
      continue;
    }
    return false;
  }
  return sawArrow;
}

std::string normalizedLabel(std::string_view label) {
  std::string text = lowerCopy(label);
  std::string result;
  bool blank = true;
  for (char c : text) {
    const bool space = isBlankOrPunctuation(c) || c == '>' || c == '<';
    if (space && !blank) result += ' ';
    if (!space) result += c;
    blank = space;
  }
  if (!result.empty() && result.back() == ' ') result.pop_back();
  // "next »" and "« previous" keep their word.
  for (std::string_view guillemet : {std::string_view("\xC2\xBB"), std::string_view("\xC2\xAB")}) {
    if (result.ends_with(guillemet)) result.erase(result.size() - guillemet.size());
    if (result.starts_with(guillemet)) result.erase(0, guillemet.size());
    while (!result.empty() && result.back() == ' ') result.pop_back();
    while (!result.empty() && result.front() == ' ') result.erase(0, 1);
  }
  return result;
}

bool titleBeginsWithChainWord(std::string_view title) {
  const std::string text = lowerCopy(title);
  std::string_view view(text);
  while (!view.empty() && isBlankOrPunctuation(view.front())) view.remove_prefix(1);
  return std::any_of(kChainTitleWords.begin(), kChainTitleWords.end(), [&](std::string_view word) {
    if (!view.starts_with(word)) return false;
    if (view.size() == word.size()) return true;
    const char after = view[word.size()];
    return !(after >= 'a' && after <= 'z');
  });
}

bool hasChainRel(std::string_view rel) {
  return std::any_of(kChainRels.begin(), kChainRels.end(),
                     [&](std::string_view token) { return hasToken(rel, token); });
}

bool isNavigationLandmark(html::Node node) {
  if (node.is("nav") || node.is("script") || node.is("template")) return true;
  const auto role = node.attribute("role");
  if (role && (hasToken(*role, "navigation") || hasToken(*role, "complementary") ||
               hasToken(*role, "search"))) {
    return true;
  }
  const auto classes = node.attribute("class");
  return classes && hasToken(*classes, "sphinxsidebar");
}

html::Node findMain(const html::Document& page) {
  html::Node main;
  html::walk(page.body(), [&](html::Node node) {
    if (main.valid() || !node.isElement()) return false;
    if (isNavigationLandmark(node)) return false;
    const auto role = node.attribute("role");
    // Only HTML's own <main>: content written without its <svg> or <math>
    // around it would be read as HTML, and mean something else.
    if (node.isHtml() && (node.is("main") || (role && hasToken(*role, "main")))) {
      main = node;
      return false;
    }
    return true;
  });
  return main;
}

bool isHeadingOrCode(html::Node node) {
  static constexpr std::array<std::string_view, 9> kContentTags = {
      "h1", "h2", "h3", "h4", "h5", "h6", "pre", "blockquote", "main"};
  return node.isElement() && isOneOf(node.tagName(), kContentTags);
}

constexpr std::size_t kMaxNavigationText = 200;  // visible characters outside links
constexpr std::size_t kMaxParagraphText = 100;

std::size_t visibleLength(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !isBlankOrPunctuation(c); }));
}

// Visible characters of the element's text that stand outside links, counted
// until `limit` is passed.
std::size_t textOutsideLinks(html::Node element, std::size_t limit) {
  std::size_t length = 0;
  int linkDepth = 0;
  html::walk(
      element,
      [&](html::Node node) {
        if (length > limit) return false;
        if (node.is("a")) ++linkDepth;
        if (node.isText() && linkDepth == 0) length += visibleLength(node.text());
        return true;
      },
      [&](html::Node node) {
        if (node.is("a")) --linkDepth;
      });
  return length;
}

bool isProse(html::Node node) {
  return (node.is("p") || node.is("li") || node.is("dd")) &&
         textOutsideLinks(node, kMaxParagraphText) > kMaxParagraphText;
}

// Whether the element holds what only content holds: headings, code,
// quotations, or a paragraph of prose; or more text outside links than
// navigation ever has.
bool holdsContent(html::Node block) {
  if (isProse(block) || textOutsideLinks(block, kMaxNavigationText) > kMaxNavigationText) {
    return true;
  }
  bool found = false;
  html::walk(block, [&](html::Node node) {
    if (found || !node.isElement()) return false;
    found = isHeadingOrCode(node) || isProse(node);
    return !found;
  });
  return found;
}

// Remembers each element's verdict: the chain links of one block share their ancestors.
class NavigationJudge {
 public:
  bool isNavigationBlock(html::Node block) {
    const auto known = verdicts_.find(block.id());
    if (known != verdicts_.end()) return known->second;
    const bool navigation = !holdsContent(block);
    verdicts_.emplace(block.id(), navigation);
    return navigation;
  }

  // The largest element around the link, below the content root, that holds
  // nothing but navigation; at least the link itself.
  html::Node blockAround(html::Node link, html::Node contentRoot) {
    html::Node block = link;
    for (html::Node parent = link.parent(); parent.valid() && !(parent == contentRoot);
         parent = parent.parent()) {
      if (parent.is("body") || parent.is("html") || !isNavigationBlock(parent)) break;
      block = parent;
    }
    return block;
  }

 private:
  std::unordered_map<const void*, bool> verdicts_;
};

bool isInHeading(html::Node node, html::Node contentRoot) {
  static constexpr std::array<std::string_view, 6> kHeadings = {"h1", "h2", "h3", "h4", "h5", "h6"};
  for (html::Node at = node; at.valid() && !(at == contentRoot); at = at.parent()) {
    if (at.isElement() && isOneOf(at.tagName(), kHeadings)) return true;
  }
  return false;
}

bool isInside(html::Node node, const std::unordered_set<const void*>& dropped) {
  for (html::Node at = node; at.valid(); at = at.parent()) {
    if (dropped.contains(at.id())) return true;
  }
  return false;
}

}  // namespace

bool isChainLink(html::Node link) {
  if (!link.is("a") && !link.is("area")) return false;
  // A chain link leads to another page: an anchor without href, or one to a
  // place within the page, is none.
  const auto href = link.attribute("href");
  if (!href || href->empty() || href->front() == '#') return false;
  if (const auto rel = link.attribute("rel"); rel && hasChainRel(*rel)) return true;
  if (const auto key = link.attribute("accesskey")) {
    const std::string k = lowerCopy(*key);
    if (k == "n" || k == "p" || k == "u" || k == "h") return true;
  }
  const std::string label = linkLabel(link);
  if (isOneOf(normalizedLabel(label), kChainLabels) || isArrowLabel(label)) return true;
  const auto title = link.attribute("title");
  return title && titleBeginsWithChainWord(*title);
}

PageContent selectContent(const html::Document& page) {
  PageContent content;
  html::Node main = findMain(page);
  content.root = main.valid() ? main : page.body();
  if (!content.root.valid()) return content;

  std::vector<html::Node> chainLinks;
  html::walk(content.root, [&](html::Node node) {
    if (!node.isElement()) return false;
    if (isNavigationLandmark(node) || isScriptElement(node)) {
      content.dropped.insert(node.id());
      return false;
    }
    // A heading is never navigation, whatever its text says.
    if (isChainLink(node) && !isInHeading(node, content.root)) chainLinks.push_back(node);
    return true;
  });
  NavigationJudge judge;
  for (html::Node link : chainLinks) {
    if (isInside(link, content.dropped)) continue;
    content.dropped.insert(judge.blockAround(link, content.root).id());
  }
  return content;
}

}  // namespace pagequilt::book
