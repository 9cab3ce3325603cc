#include "book/content/content.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "book/content/script_safety.h"
#include "book/content/template_blocks.h"
#include "book/order/next_page.h"
#include "core/text.h"

namespace pagequilt::book {
namespace {

bool isBlankOrPunctuation(char c) {
  return std::string_view(" \t\n\r\f[]()|:,.-").find(c) != std::string_view::npos;
}

// A chain link proper: the page's next, previous, upper or home page.
constexpr std::array<std::string_view, 9> kChainRels = {
    "next", "prev", "previous", "up", "home", "start", "first", "last", "parent"};
constexpr std::array<std::string_view, 9> kChainLabels = {
    "next",      "prev",          "previous",     "up",       "home",
    "next page", "previous page", "up one level", "main page"};
constexpr std::array<std::string_view, 5> kChainTitleWords = {"next", "previous", "prev", "up",
                                                              "home"};
// What else a bar of chain links holds: its contents and index links.
constexpr std::array<std::string_view, 3> kBarRels = {"contents", "toc", "index"};
constexpr std::array<std::string_view, 9> kBarLabels = {
    "contents", "table of contents", "toc", "index", "top", "back", "forward", "beginning", "end"};
constexpr std::array<std::string_view, 7> kBarTitleWords = {
    "contents", "table of contents", "index", "top", "beginning", "cover", "about"};
// The words a bar writes beside its links ("Next: …, Up: …", Doxygen's
// "Go to the next section or return to the index.").
constexpr std::array<std::string_view, 23> kBarWords = {
    "next",    "prev",  "previous", "up",   "home",    "top",  "contents", "index",
    "table",   "of",    "toc",      "back", "forward", "page", "main",     "chapter",
    "section", "start", "go",       "to",   "the",     "or",   "return"};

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
  // A no-break space separates words as a space does.
  std::string text;
  const std::string lowered = lowerCopy(label);
  for (std::size_t at = 0; at < lowered.size(); ++at) {
    const bool noBreakSpace = lowered.compare(at, 2, "\xC2\xA0") == 0;
    text += noBreakSpace ? ' ' : lowered[at];
    if (noBreakSpace) ++at;
  }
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

template <std::size_t N>
bool titleBeginsWithOneOf(std::string_view title, const std::array<std::string_view, N>& words) {
  const std::string text = lowerCopy(title);
  std::string_view view(text);
  while (!view.empty() && isBlankOrPunctuation(view.front())) view.remove_prefix(1);
  return std::any_of(words.begin(), words.end(), [&](std::string_view word) {
    if (!view.starts_with(word)) return false;
    if (view.size() == word.size()) return true;
    const char after = view[word.size()];
    return !(after >= 'a' && after <= 'z');
  });
}

template <std::size_t N>
bool hasOneOfRels(std::string_view rel, const std::array<std::string_view, N>& rels) {
  return std::any_of(rels.begin(), rels.end(),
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

std::size_t visibleLength(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !isBlankOrPunctuation(c); }));
}

bool leadsToAnotherPage(html::Node link) {
  const auto href = link.attribute("href");
  return href && !href->empty() && href->front() != '#';
}

bool isInCode(html::Node node) {
  for (html::Node at = node.parent(); at.valid(); at = at.parent()) {
    if (at.is("pre") || at.is("code") || at.is("kbd") || at.is("samp")) return true;
  }
  return false;
}

enum class ChainRole { kNone, kMember, kChain };

// What the link is to a bar of chain links: one of its next, previous, up
// or home links (by its rel, accesskey, label, arrows or title), one of the
// contents or index links such a bar holds too, or neither.
ChainRole chainRoleOf(html::Node link) {
  if ((!link.is("a") && !link.is("area")) || !leadsToAnotherPage(link)) return ChainRole::kNone;
  const auto rel = link.attribute("rel");
  if (rel && hasOneOfRels(*rel, kChainRels)) return ChainRole::kChain;
  if (const auto key = link.attribute("accesskey")) {
    const std::string k = lowerCopy(*key);
    if (k == "n" || k == "p" || k == "u" || k == "h") return ChainRole::kChain;
  }
  // A chain link's words are a few ("previous page"); longer ones name a page.
  constexpr std::size_t kMaxChainLabel = 32;
  const std::string label = linkLabel(link);
  const std::string normalized = label.size() <= kMaxChainLabel ? normalizedLabel(label) : "";
  const auto title = link.attribute("title");
  if (isOneOf(normalized, kChainLabels) || isArrowLabel(label) ||
      (title && titleBeginsWithOneOf(*title, kChainTitleWords))) {
    return ChainRole::kChain;
  }
  if ((rel && hasOneOfRels(*rel, kBarRels)) || isOneOf(normalized, kBarLabels) ||
      (title && titleBeginsWithOneOf(*title, kBarTitleWords))) {
    return ChainRole::kMember;
  }
  return ChainRole::kNone;
}

// Text a bar writes beside its links: separators and the bar's own words.
bool isBarText(std::string_view text) {
  const std::string words = normalizedLabel(text);
  std::size_t at = 0;
  while (at < words.size()) {
    std::size_t end = words.find(' ', at);
    if (end == std::string::npos) end = words.size();
    const std::string_view word = std::string_view(words).substr(at, end - at);
    if (!word.empty() && !isOneOf(word, kBarWords) && !isArrowLabel(word)) {
      return false;
    }
    at = end + 1;
  }
  return true;
}

bool isBlockElement(html::Node node) {
  static constexpr std::array<std::string_view, 16> kBlocks = {
      "p",  "div", "td",     "th",     "li",    "dd",  "dt",    "tr",
      "ul", "ol",  "header", "footer", "table", "nav", "aside", "section"};
  return node.isElement() && isOneOf(node.tagName(), kBlocks);
}

// Judges whether an element is a bar of chain links: its links are chain
// links (at least one next, previous, up or home link) and links within the
// page, and the text beside them in their own block is only separators and
// the bar's words ("Next:", "|", "[ ]"); it holds no heading, code or
// quotation, and little other text (DocBook's header names the chapter in
// a cell of its own). A sentence that holds a "Next" link is no bar.
class BarJudge {
 public:
  // chainTargets: the hrefs of the page's chain links, as written; a link to
  // one of them is the bar's too (LaTeX2HTML's "Next: <a>Copyright</a>").
  // roles: the page's links that are a bar's, as chainRoleOf judged them.
  BarJudge(std::unordered_set<std::string> chainTargets,
           std::unordered_map<const void*, ChainRole> roles)
      : chainTargets_(std::move(chainTargets)), roles_(std::move(roles)) {}

  bool isBar(html::Node block) {
    const auto known = verdicts_.find(block.id());
    if (known != verdicts_.end()) return known->second;
    const bool bar = judge(block);
    verdicts_.emplace(block.id(), bar);
    return bar;
  }

  // The largest bar around the chain link, below the content root; none
  // when the link stands in text that is no bar.
  html::Node barAround(html::Node link, html::Node contentRoot) {
    html::Node bar;
    for (html::Node parent = link.parent(); parent.valid() && !(parent == contentRoot);
         parent = parent.parent()) {
      if (parent.is("body") || parent.is("html") || !isBar(parent)) break;
      bar = parent;
    }
    return bar;
  }

 private:
  bool judge(html::Node block) {
    bool chain = false;
    bool chainTarget = false;  // a link to where a chain link leads
    bool barWords = false;     // "Next:", "Up:" beside the links
    bool refused = false;
    std::size_t otherText = 0;
    int linkDepth = 0;
    html::walk(
        block,
        [&](html::Node node) {
          if (refused) return false;
          // A bar's pictures are its buttons (gtk-doc's and LaTeX2HTML's
          // arrows, greyed where there is no such page).
          if (node.is("img")) return false;
          if (node.isElement() &&
              (isHeadingOrCode(node) || node.is("code") || node.is("form") || node.is("input"))) {
            // Code in a link names its page (a texinfo node named as code).
            if (linkDepth == 0) refused = true;
            return linkDepth > 0 && !refused;
          }
          if (node.is("a") || node.is("area")) {
            ++linkDepth;
            const auto known = roles_.find(node.id());
            const ChainRole role = known == roles_.end() ? ChainRole::kNone : known->second;
            if (role == ChainRole::kChain) chain = true;
            const bool target =
                chainTargets_.contains(std::string(node.attribute("href").value_or("")));
            chainTarget = chainTarget || target;
            if (role == ChainRole::kNone && leadsToAnotherPage(node) && !target) refused = true;
          }
          if (node.isText() && linkDepth == 0) {
            judgeText(node, block, otherText, refused);
            barWords = barWords || hasWords(node.text());
          }
          return !refused;
        },
        [&](html::Node node) {
          if (node.is("a") || node.is("area")) --linkDepth;
        });
    // Links that lead where the chain links lead make a bar only beside its
    // words (texinfo's foot: "Next: <a>Ringing</a>, Up: ..."): a list whose
    // first entry is the next page is the chapter's own.
    return (chain || (chainTarget && barWords)) && !refused;
  }

  static bool hasWords(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return isAsciiLetter(c); });
  }

  void judgeText(html::Node text, html::Node block, std::size_t& otherText, bool& refused) {
    if (visibleLength(text.text()) == 0) return;
    html::Node own = block;
    for (html::Node at = text.parent(); at.valid() && !(at == block); at = at.parent()) {
      if (isBlockElement(at)) {
        own = at;
        break;
      }
    }
    if (holdsLink(own)) {
      if (!isBarText(text.text())) refused = true;
      return;
    }
    otherText += visibleLength(text.text());
    if (otherText > kMaxNavigationText) refused = true;
  }

  bool holdsLink(html::Node element) {
    const auto known = holdsLink_.find(element.id());
    if (known != holdsLink_.end()) return known->second;
    bool found = false;
    html::walk(element, [&](html::Node node) {
      if (found) return false;
      if ((node.is("a") || node.is("area")) && node.attribute("href")) found = true;
      return !found && node.isElement();
    });
    holdsLink_.emplace(element.id(), found);
    return found;
  }

  std::unordered_set<std::string> chainTargets_;
  std::unordered_map<const void*, ChainRole> roles_;
  std::unordered_map<const void*, bool> verdicts_;
  std::unordered_map<const void*, bool> holdsLink_;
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

bool isChainLink(html::Node link) { return chainRoleOf(link) != ChainRole::kNone; }

bool standsInABar(html::Node link) {
  html::Node block = link.parent();
  while (block.valid() && !isBlockElement(block) && !block.is("body")) block = block.parent();
  // A link no block holds, straight in the body, is judged by nothing else.
  if (!block.valid() || block.is("body")) return true;
  // A cell is judged with its row: an index's row names a function in one
  // cell and its section in the next.
  if ((block.is("td") || block.is("th")) && block.parent().valid() && block.parent().is("tr")) {
    block = block.parent();
  }
  std::unordered_set<std::string> targets;
  std::unordered_map<const void*, ChainRole> roles;
  html::walk(block, [&](html::Node node) {
    if (!node.isElement()) return false;
    if (node.is("a") || node.is("area")) {
      const ChainRole role = chainRoleOf(node);
      if (role != ChainRole::kNone) roles.emplace(node.id(), role);
      if (role == ChainRole::kChain) targets.emplace(node.attribute("href").value_or(""));
    }
    return true;
  });
  return BarJudge(std::move(targets), std::move(roles)).isBar(block);
}

PageContent selectContent(const html::Document& page) {
  PageContent content;
  html::Node main = findMain(page);
  content.root = main.valid() ? main : page.body();
  if (!content.root.valid()) return content;
  // What stands beside <main> and its wrappers, up to the body, is left out.
  for (html::Node at = main; main.valid() && at.valid() && !at.is("body"); at = at.parent()) {
    const html::Node parent = at.parent();
    if (!parent.valid()) break;
    for (std::size_t i = 0; i < parent.childCount(); ++i) {
      const html::Node sibling = parent.child(i);
      if (sibling.isElement() && !(sibling == at) && !isScriptElement(sibling)) {
        content.leftOut.emplace_back(sibling, 0);
      }
    }
  }

  std::vector<html::Node> chainLinks;
  std::vector<html::Node> otherLinks;
  std::unordered_map<const void*, ChainRole> roles;
  html::walk(content.root, [&](html::Node node) {
    if (!node.isElement()) return false;
    if (isNavigationLandmark(node) || isScriptElement(node)) {
      content.dropped.insert(node.id());
      if (!isScriptElement(node)) content.leftOut.emplace_back(node, 0);
      return false;
    }
    if (node.is("a") || node.is("area")) {
      const ChainRole role = chainRoleOf(node);
      if (role != ChainRole::kNone) roles.emplace(node.id(), role);
      (role == ChainRole::kChain ? chainLinks : otherLinks).push_back(node);
    }
    return true;
  });
  // A heading or code is never navigation, whatever its text says.
  const auto standsInText = [&](html::Node link) {
    return !isInHeading(link, content.root) && !isInCode(link);
  };
  std::erase_if(chainLinks, [&](html::Node link) { return !standsInText(link); });
  std::unordered_set<std::string> targets;
  for (html::Node link : chainLinks) targets.emplace(link.attribute("href").value_or(""));
  // Links to where the chain links lead may be a bar of their own.
  for (html::Node link : otherLinks) {
    if (targets.contains(std::string(link.attribute("href").value_or(""))) && standsInText(link)) {
      chainLinks.push_back(link);
    }
  }
  BarJudge judge(std::move(targets), std::move(roles));
  for (html::Node link : chainLinks) {
    if (isInside(link, content.dropped)) continue;
    const html::Node bar = judge.barAround(link, content.root);
    if (bar.valid()) content.dropped.insert(bar.id());
  }
  content.blocks = repeatableBlocks(content);
  markLeftOutWords(content);
  return content;
}

}  // namespace pagequilt::book
