// Which page a page names as the one that follows it. Documentation
// generators declare it in several ways; they are tried from the most to the
// least explicit, each in document order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "html/document.h"

namespace pagequilt::book {

// The href values that may name the following page, best first: the
// visible links a reader would click, <a>/<area rel="next">, <a
// accesskey="n">, an <a>/<area> whose text (or the alt of its only picture)
// reads "Next", or whose title begins with the word "Next"; then the head's
// <link rel="next">; finally the "next" link rule of the default mode over
// the whole page.
std::vector<std::string> nextPageCandidates(const html::Document& page);

// The same without the default mode's rule: the next pages the page itself
// declares, as its links and head mark them.
std::vector<std::string> declaredNextPages(const html::Document& page);

// The href values that name the page before this one: rel "prev" or
// "previous", the access key "p", a link reading "Previous" or "Prev".
std::vector<std::string> previousPageCandidates(const html::Document& page);

// The href values that may name the page above this one (its chapter, its
// book), best first, the same kinds as for the next page with "up" and the
// access key "u", without the default mode's rule.
std::vector<std::string> parentPageCandidates(const html::Document& page);

// The first entry of a texinfo menu of subsections (a link with accesskey
// "1" in a "section-toc", "mini-toc" or "menu" list), if the page has one.
std::vector<std::string> firstMenuEntry(const html::Document& page);

// What the functions above find in the page, found where it is parsed.
struct NeighbourLinks {
  std::vector<std::string> declaredNext;      // declaredNextPages
  std::vector<std::string> nextCandidates;    // nextPageCandidates
  std::vector<std::string> parentCandidates;  // parentPageCandidates
  std::vector<std::string> firstMenuEntry;    // firstMenuEntry
};
NeighbourLinks neighbourLinksOf(const html::Document& page);

// The base against which the page's references resolve: its <base href>
// resolved against the page's own location, or that location (also when a
// page that is no local file names a local base).
std::string baseUri(const html::Document& page, const std::string& pageUri);
// The same in two steps: the href of the page's first <base> that has one,
// as written, then the base it gives the page read from pageUri.
std::optional<std::string> baseHrefOf(const html::Document& page);
std::string baseUri(const std::optional<std::string>& baseHref, const std::string& pageUri);

// The text a reader sees as the link's label: its text, or the alt of a
// picture that stands alone in it.
std::string linkLabel(html::Node link);

}  // namespace pagequilt::book
