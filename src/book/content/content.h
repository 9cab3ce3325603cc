// What of a page is its content: its body, or only its main element when it
// has one, without the navigation that documentation generators put around
// the text (navigation elements and landmarks, sidebars, and the blocks that
// hold the page's links to the next, previous, upper and home pages) and
// without scripts.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "html/document.h"

namespace pagequilt::book {

struct PageContent {
  html::Node root;  // its children are the content
  // Elements left out with everything in them.
  std::unordered_set<const void*> dropped;
  // The blocks the site's template may have put there, each written between
  // markers of this index (template_blocks), which settling may leave out.
  std::unordered_map<const void*, std::size_t> blocks;
  // What is left out as the page's navigation (its landmarks, and what
  // stands outside its <main>) that holds more than a few words outside
  // links, by the index of a block marker; the book tells of what it turns
  // out to be the page's own, not the template's.
  std::vector<std::pair<html::Node, std::size_t>> leftOut;

  bool keeps(html::Node node) const { return !dropped.contains(node.id()); }
};

PageContent selectContent(const html::Document& page);

// Whether the link leads along the chain (next, previous, up, home, contents,
// index), judged by its rel, accesskey, label, arrows or title.
bool isChainLink(html::Node link);

// Whether the link stands in a bar of chain links (the block around it holds
// chain links and their separators and words, and nothing else), not in the
// page's own text: "See the <a>Next</a> chapter." is a sentence.
bool standsInABar(html::Node link);

}  // namespace pagequilt::book
