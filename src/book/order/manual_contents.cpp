#include "book/order/manual_contents.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "book/content/content.h"
#include "book/order/next_page.h"
#include "book/page_location.h"
#include "core/text.h"
#include "core/uri.h"

namespace pagequilt::book {
namespace {

// Classes and ids that generators give the blocks that list a manual's pages.
constexpr std::array<std::string_view, 13> kContentsClasses = {
    "toc",        "toctree-wrapper", "contents",         "menu",   "mini-toc", "section-toc",
    "childlinks", "navbar-nav",      "wy-menu-vertical", "md-nav", "sidebar",  "sphinxsidebar",
    "summary"};
constexpr std::array<std::string_view, 5> kContentsIds = {"sidebar", "toc", "contents",
                                                          "table-of-contents", "TOC"};

bool hasAnyToken(std::string_view list, const auto& tokens) {
  for (std::string_view token : tokens) {
    if (hasToken(list, token)) return true;
  }
  return false;
}

bool isMarkedContents(html::Node node) {
  if (node.is("nav")) return true;
  if (const auto role = node.attribute("role");
      role && (hasToken(*role, "navigation") || hasToken(*role, "doc-toc"))) {
    return true;
  }
  if (const auto classes = node.attribute("class");
      classes && hasAnyToken(*classes, kContentsClasses)) {
    return true;
  }
  const auto id = node.attribute("id");
  return id && isOneOf(*id, kContentsIds);
}

bool isList(html::Node node) { return node.is("ul") || node.is("ol") || node.is("dl"); }

// A link to a file that a browser would not show as a page of the manual.
bool namesAFileNotAPage(std::string_view uri) {
  static constexpr std::array<std::string_view, 20> kNotPages = {
      ".txt", ".pdf", ".ps",  ".gz",  ".bz2", ".xz",   ".zip", ".tgz",  ".tar",  ".png",
      ".jpg", ".gif", ".svg", ".css", ".js",  ".json", ".dvi", ".epub", ".info", ".jpeg"};
  const std::string_view path = uri.substr(0, std::min(uri.find('?'), uri.size()));
  const std::string_view name = path.substr(path.rfind('/') + 1);
  for (std::string_view suffix : kNotPages) {
    if (name.size() > suffix.size() &&
        equalsIgnoringCase(name.substr(name.size() - suffix.size()), suffix)) {
      return true;
    }
  }
  return false;
}

// The last word of the text, in lower case.
std::string lastWord(std::string_view text) {
  const std::string words = lowerCopy(html::collapseWhitespace(text));
  return words.substr(words.rfind(' ') + 1);
}

// The outermost blocks below root that match: the marked blocks, or the lists.
std::vector<html::Node> candidateBlocks(html::Node root, bool (*matches)(html::Node)) {
  std::vector<html::Node> blocks;
  html::walk(root, [&](html::Node node) {
    if (!node.isElement()) return false;
    if (!matches(node)) return true;
    blocks.push_back(node);
    return false;
  });
  return blocks;
}

// Reads the entries of one block, each page once, within the bounds.
class EntryReader {
 public:
  EntryReader(std::string here, const std::string& base, const std::string& scope)
      : here_(std::move(here)), base_(base), scope_(scope) {}

  std::vector<ListedPage> read(html::Node block) {
    std::vector<ListedPage> entries;
    std::unordered_set<std::string> seen;
    std::size_t bytes = 0;
    std::uint32_t depth = isList(block) ? 1 : 0;
    bool full = false;
    html::walk(
        block,
        [&](html::Node node) {
          if (full || !node.isElement()) return false;
          if (isList(node)) ++depth;
          std::optional<std::string> uri = entryOf(node);
          if (!uri || seen.contains(*uri)) return true;
          if (entries.size() == kMaxListedPages || bytes + uri->size() > kMaxListedBytes) {
            full = true;
            return false;
          }
          bytes += uri->size();
          seen.insert(*uri);
          entries.push_back({std::move(*uri), depth == 0 ? 0 : depth - 1});
          return true;
        },
        [&](html::Node node) {
          if (isList(node)) --depth;
        });
    return entries;
  }

 private:
  std::optional<std::string> entryOf(html::Node node) const {
    if (!node.is("a")) return std::nullopt;
    const auto href = node.attribute("href");
    if (!href || (isChainLink(node) && !namesAPart(node))) return std::nullopt;
    std::string uri = withoutFragment(resolveUri(base_, *href));
    if (!isPageUri(uri) || !uri.starts_with(scope_) || isHere(uri) || namesAFileNotAPage(uri)) {
      return std::nullopt;
    }
    return uri;
  }

  // A contents lists the manual's contents page and index by those names,
  // which elsewhere are chain links.
  static bool namesAPart(html::Node link) {
    static constexpr std::array<std::string_view, 3> kParts = {"contents", "table of contents",
                                                               "index"};
    return isOneOf(lowerCopy(html::collapseWhitespace(linkLabel(link))), kParts);
  }

  // The page itself, also as its directory ("doc/" for "doc/index.html").
  bool isHere(const std::string& uri) const {
    return uri == here_ || (here_.ends_with("/index.html") && uri.size() + 10 == here_.size() &&
                            here_.starts_with(uri));
  }

  std::string here_;
  const std::string& base_;
  const std::string& scope_;
};

constexpr std::size_t kMinUnmarkedList = 3;  // pages plain lists need to be taken for a contents
// How many times the pages of the best marked block the page's lists must
// name to be taken instead.
constexpr std::size_t kListsOverMarked = 3;

// The entries of all the blocks, in document order, each page once.
std::vector<ListedPage> entriesOfAll(EntryReader& reader, const std::vector<html::Node>& blocks) {
  std::vector<ListedPage> all;
  std::unordered_set<std::string> seen;
  for (html::Node block : blocks) {
    for (ListedPage& entry : reader.read(block)) {
      if (all.size() == kMaxListedPages) return all;
      if (seen.insert(entry.uri).second) all.push_back(std::move(entry));
    }
  }
  return all;
}

bool holds(html::Node block, html::Node node) {
  for (html::Node at = node; at.valid(); at = at.parent()) {
    if (at == block) return true;
  }
  return false;
}

// The lists of a page that marks no contents that make its contents: those
// in the nearest block that holds its two largest lists (a site map's
// sections; a sidebar's two lists, and not the list of other formats beside
// it).
std::vector<html::Node> listsOfTheContents(EntryReader& reader, std::vector<html::Node> lists) {
  std::unordered_set<std::string> seen;
  std::size_t largest = 0;
  std::size_t second = 0;
  std::vector<std::size_t> sizes;
  for (html::Node list : lists) {
    std::size_t added = 0;
    for (const ListedPage& entry : reader.read(list)) added += seen.insert(entry.uri).second;
    sizes.push_back(added);
  }
  for (std::size_t i = 1; i < sizes.size(); ++i) {
    if (sizes[i] > sizes[largest]) {
      second = largest;
      largest = i;
    } else if (second == largest || sizes[i] > sizes[second]) {
      second = i;
    }
  }
  if (lists.size() < 2 || sizes[second] == 0)
    return lists.empty() ? lists : std::vector{lists[largest]};
  html::Node block = lists[largest];
  while (block.valid() && !holds(block, lists[second])) block = block.parent();
  std::erase_if(lists, [&](html::Node list) { return !holds(block, list); });
  return lists;
}

}  // namespace

std::string manualScope(const std::string& startUri) {
  const std::string uri = withoutFragment(startUri);
  return uri.substr(0, uri.rfind('/') + 1);
}

std::optional<std::string> namedContentsPage(const html::Document& page, const std::string& base,
                                             const std::string& here) {
  for (std::string_view wanted : {"contents", "toc", "start"}) {
    std::optional<std::string> found;
    html::walk(page.root(), [&](html::Node node) {
      if (found || !node.isElement()) return false;
      const auto rel = node.attribute("rel");
      const auto href = node.attribute("href");
      if ((node.is("link") || node.is("a")) && rel && href && hasToken(*rel, wanted)) {
        found = pageAt(*href, base);
      }
      return true;
    });
    if (found && isPageUri(*found) && *found != here) return found;
  }
  return std::nullopt;
}

SpecialPages specialLinksOf(const html::Document& page) {
  SpecialPages named;
  html::walk(page.root(), [&](html::Node node) {
    if (!node.isElement()) return false;
    if (!node.is("a") && !node.is("link") && !node.is("area")) return true;
    const auto href = node.attribute("href");
    if (!href) return true;
    const auto rel = node.attribute("rel");
    const auto title = node.attribute("title");
    const std::string label = node.is("link") ? std::string() : linkLabel(node);
    const std::string said = lowerCopy(html::collapseWhitespace(label));
    if ((rel && hasToken(*rel, "index")) || lastWord(label) == "index" ||
        (title && lastWord(*title) == "index")) {
      named.indexes.emplace_back(*href);
    } else if ((rel && (hasToken(*rel, "contents") || hasToken(*rel, "toc"))) ||
               said == "contents" || said == "table of contents") {
      named.contents.emplace_back(*href);
    }
    return true;
  });
  return named;
}

SpecialPages resolvedSpecialPages(const SpecialPages& links, const std::string& base) {
  SpecialPages named;
  for (const std::string& href : links.indexes) named.indexes.push_back(pageAt(href, base));
  for (const std::string& href : links.contents) named.contents.push_back(pageAt(href, base));
  return named;
}

std::vector<ListedPage> listedPages(const html::Document& page, const std::string& here,
                                    const std::string& base, const std::string& scope,
                                    bool plainLists) {
  EntryReader reader(withoutFragment(here), base, scope);
  // Blocks of one kind (Sphinx's toctree under each caption) are one contents.
  std::vector<std::pair<std::string, std::vector<html::Node>>> kinds;
  for (html::Node block : candidateBlocks(page.root(), isMarkedContents)) {
    // A marked block that holds lists lists its pages in them; a link in its
    // running text (Doxygen's main block is marked "contents") is no entry.
    std::vector<html::Node> parts = candidateBlocks(block, isList);
    if (parts.empty() || isList(block)) parts = {block};
    const std::string kind =
        block.tagName() + " " + std::string(block.attribute("class").value_or(""));
    auto same =
        std::find_if(kinds.begin(), kinds.end(), [&](const auto& k) { return k.first == kind; });
    if (same == kinds.end()) same = kinds.insert(kinds.end(), {kind, {}});
    same->second.insert(same->second.end(), parts.begin(), parts.end());
  }
  std::vector<ListedPage> best;
  for (const auto& [kind, blocks] : kinds) {
    std::vector<ListedPage> entries = entriesOfAll(reader, blocks);
    if (entries.size() > best.size()) best = std::move(entries);
  }
  if (plainLists) {
    std::vector<ListedPage> lists =
        entriesOfAll(reader, listsOfTheContents(reader, candidateBlocks(page.root(), isList)));
    if (lists.size() >= kMinUnmarkedList && lists.size() > kListsOverMarked * best.size()) {
      best = std::move(lists);
    }
  }
  for (ListedPage& entry : best) entry.uri = pageInDirectory(entry.uri);
  return best;
}

}  // namespace pagequilt::book
