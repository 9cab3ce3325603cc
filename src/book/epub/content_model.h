// What the EPUB 3 XHTML schema lets each HTML element hold and carry, as one
// table read by the e-book's writer: which elements are phrasing content,
// what each may contain (flow, phrasing, its parent's model, list items,
// term groups), which attributes each takes and which values they may have.
// The writer repairs a page to it in one pass: what a model forbids is
// renamed (a block inside phrasing becomes a <span>, an unknown element a
// <span> or <div>, each with the old name as its class), wrapped (text or an
// element directly in a list becomes an item) or left out (an attribute the
// element does not take, a value that cannot be fixed).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pagequilt::book {

enum class Children {
  kFlow,         // blocks and phrasing
  kPhrasing,     // phrasing only (<p>, <h1>, <pre>, <span>...)
  kTransparent,  // what its parent may hold (<a>, <ins>, <del>)
  kListItems,    // <li> only (<ul>, <ol>, <menu>)
  kTermGroups,   // groups of <dt> then <dd> (<dl>)
  kStructured,   // a table's or form control's own parts; the parser placed them
};

struct ElementModel {
  bool known = false;     // an element of HTML as EPUB takes it
  bool phrasing = false;  // it may stand in phrasing content
  Children children = Children::kFlow;
};

ElementModel elementModel(std::string_view name);

// The value an attribute of the HTML element is written with: the value as
// it is or fixed ("en_US" as "en-US", "120px" as "120"), or nothing when the
// element does not take the attribute or the value cannot be fixed.
std::optional<std::string> allowedAttributeValue(std::string_view element, std::string_view name,
                                                 std::string_view value);

// Whether the link's scheme is one a reading system knows (EPUB refuses the
// others): http, https, mailto, ftp, tel; a link without a scheme is one.
bool isRegisteredLinkScheme(std::string_view href);

}  // namespace pagequilt::book
