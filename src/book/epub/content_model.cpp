/*
 * Answers, from constant tables, what an element may hold, whether an attribute may stand on it
 * and how that attribute's value must be written. elementModel finds its row by binary search.
 * allowedAttributeValue first asks takesAttribute about the name, then runs the value through the
 * rule for its kind; a value no rule touches comes back unchanged. The helpers share no changing
 * state, so calls may come in any order. Element and attribute names are compared exactly as
 * given, so "DIV" is not found where "div" is.
 */
#include "book/epub/content_model.h"

#include <algorithm>
#include <array>

#include "core/text.h"

namespace pagequilt::book {
namespace {

// The two properties are independent: phrasing says where the element may stand, children what may
// stand in it. A "p" holds phrasing content but is not phrasing itself, so its row is false with
// kPhrasing.
struct ElementRow {
  std::string_view name;
  bool phrasing;
  Children children;
};

constexpr Children kFlow = Children::kFlow;
constexpr Children kPhrasing = Children::kPhrasing;
constexpr Children kTransparent = Children::kTransparent;
constexpr Children kStructured = Children::kStructured;

// Sorted by name, for a binary search (the test checks the order).
constexpr ElementRow kElements[] = {
    {"a", true, kTransparent},
    {"abbr", true, kPhrasing},
    {"address", false, kFlow},
    {"area", true, kStructured},
    {"article", false, kFlow},
    {"aside", false, kFlow},
    {"audio", true, kTransparent},
    {"b", true, kPhrasing},
    {"bdi", true, kPhrasing},
    {"bdo", true, kPhrasing},
    {"blockquote", false, kFlow},
    {"br", true, kStructured},
    {"button", true, kPhrasing},
    {"canvas", true, kTransparent},
    {"caption", false, kFlow},
    {"cite", true, kPhrasing},
    {"code", true, kPhrasing},
    {"col", false, kStructured},
    {"colgroup", false, kStructured},
    {"data", true, kPhrasing},
    {"datalist", true, kStructured},
    {"dd", false, kFlow},
    {"del", true, kTransparent},
    {"details", false, kFlow},
    {"dfn", true, kPhrasing},
    {"dialog", false, kFlow},
    {"div", false, kFlow},
    {"dl", false, Children::kTermGroups},
    {"dt", false, kFlow},
    {"em", true, kPhrasing},
    {"fieldset", false, kFlow},
    {"figcaption", false, kFlow},
    {"figure", false, kFlow},
    {"footer", false, kFlow},
    {"form", false, kFlow},
    {"h1", false, kPhrasing},
    {"h2", false, kPhrasing},
    {"h3", false, kPhrasing},
    {"h4", false, kPhrasing},
    {"h5", false, kPhrasing},
    {"h6", false, kPhrasing},
    {"header", false, kFlow},
    {"hgroup", false, kFlow},
    {"hr", false, kStructured},
    {"i", true, kPhrasing},
    {"img", true, kStructured},
    {"input", true, kStructured},
    {"ins", true, kTransparent},
    {"kbd", true, kPhrasing},
    {"label", true, kPhrasing},
    {"legend", false, kPhrasing},
    {"li", false, kFlow},
    {"main", false, kFlow},
    {"map", true, kTransparent},
    {"mark", true, kPhrasing},
    {"menu", false, Children::kListItems},
    {"meter", true, kPhrasing},
    {"nav", false, kFlow},
    {"ol", false, Children::kListItems},
    {"optgroup", false, kStructured},
    {"option", false, kStructured},
    {"output", true, kPhrasing},
    {"p", false, kPhrasing},
    {"picture", true, kStructured},
    {"pre", false, kPhrasing},
    {"progress", true, kPhrasing},
    {"q", true, kPhrasing},
    {"rp", false, kPhrasing},
    {"rt", false, kPhrasing},
    {"ruby", true, kPhrasing},
    {"s", true, kPhrasing},
    {"samp", true, kPhrasing},
    {"section", false, kFlow},
    {"select", true, kStructured},
    {"small", true, kPhrasing},
    {"source", false, kStructured},
    {"span", true, kPhrasing},
    {"strong", true, kPhrasing},
    {"sub", true, kPhrasing},
    {"summary", false, kPhrasing},
    {"sup", true, kPhrasing},
    {"table", false, kStructured},
    {"tbody", false, kStructured},
    {"td", false, kFlow},
    {"textarea", true, kStructured},
    {"tfoot", false, kStructured},
    {"th", false, kFlow},
    {"thead", false, kStructured},
    {"time", true, kPhrasing},
    {"tr", false, kStructured},
    {"track", false, kStructured},
    {"u", true, kPhrasing},
    {"ul", false, Children::kListItems},
    {"var", true, kPhrasing},
    {"video", true, kTransparent},
    {"wbr", true, kStructured},
};

// One row for an element: takesAttribute stops at the first row whose element matches, so names in
// a second row for it would not be read.
struct AttributeRow {
  std::string_view element;
  std::string_view names;  // separated by blanks
};

// The attributes an element takes beyond the global ones.
constexpr AttributeRow kAttributes[] = {
    // What only a link with an href may carry (target, rel, type...) is
    // left out: a link that leaves to no web address is written as text.
    {"a", "href"},
    {"area", "alt coords shape href"},
    {"img", "src alt width height usemap ismap crossorigin decoding loading referrerpolicy"},
    {"table", "border"},
    {"td", "colspan rowspan headers"},
    {"th", "colspan rowspan headers scope abbr"},
    {"col", "span"},
    {"colgroup", "span"},
    {"ol", "start reversed type"},
    {"li", "value"},
    {"blockquote", "cite"},
    {"q", "cite"},
    {"del", "cite datetime"},
    {"ins", "cite datetime"},
    {"time", "datetime"},
    {"data", "value"},
    {"input",
     "accept alt autocomplete checked dirname disabled form list max maxlength min minlength "
     "multiple name pattern placeholder readonly required size src step type value width height"},
    {"button", "disabled form name type value"},
    {"form", "accept-charset action autocomplete enctype method name novalidate target"},
    {"label", "for form"},
    {"select", "autocomplete disabled form multiple name required size"},
    {"option", "disabled label selected value"},
    {"optgroup", "disabled label"},
    {"textarea",
     "autocomplete cols dirname disabled form maxlength minlength name placeholder readonly "
     "required rows wrap"},
    {"fieldset", "disabled form name"},
    {"output", "for form name"},
    {"map", "name"},
    {"canvas", "width height"},
    {"details", "open"},
    {"dialog", "open"},
    {"meter", "value min max low high optimum"},
    {"progress", "value max"},
};

// Accepted on any element, even one without a row in kAttributes. Each line of the literal but the
// last must end in a blank, or the names on both sides of the break join into one.
constexpr std::string_view kGlobalAttributes =
    "accesskey class contenteditable dir draggable hidden id lang spellcheck style tabindex title "
    "translate role xml:lang xml:space epub:type itemid itemprop itemref itemscope itemtype about "
    "content datatype inlist prefix property resource typeof vocab";

constexpr std::string_view kAriaReferences =
    "aria-labelledby aria-describedby aria-controls aria-owns aria-flowto aria-activedescendant "
    "aria-details aria-errormessage";

// Attributes whose value is their presence.
constexpr std::string_view kBooleanAttributes =
    "hidden checked disabled selected readonly multiple required open reversed ismap novalidate "
    "itemscope";
// Attributes whose value is a number.
constexpr std::string_view kCountAttributes =
    "colspan rowspan span size rows cols maxlength minlength";
// Unlike the counts above, these may be zero or negative, so a tabindex of "-1" stays.
constexpr std::string_view kIntegerAttributes = "start tabindex";

// Matches whole words, case included: "col" is not found in "colspan rowspan". Lists need single
// blanks between words, as a doubled one would make an empty word that matches an empty name.
bool listHolds(std::string_view list, std::string_view word) {
  while (!list.empty()) {
    const std::size_t blank = std::min(list.find(' '), list.size());
    if (list.substr(0, blank) == word) return true;
    // The last word has no blank after it, and removing more than the view holds is undefined. For
    // "row col" the first round removes 4 characters, the second 3 rather than 4.
    list.remove_prefix(std::min(blank + 1, list.size()));
  }
  return false;
}

bool takesAttribute(std::string_view element, std::string_view name) {
  if (listHolds(kGlobalAttributes, name)) return true;
  // The aria attributes that name ids are left out: the ids they name may
  // be renamed or left out with the page's navigation.
  if (listHolds(kAriaReferences, name)) return false;
  // Must come after the test for references: "aria-label" passes here, while "aria-labelledby" has
  // the same prefix and has to be refused first.
  if (name.starts_with("aria-") || name.starts_with("data-")) return true;
  for (const AttributeRow& row : kAttributes) {
    if (row.element == element) return listHolds(row.names, name);
  }
  // An element without a row, such as "p", takes only what the tests above let through.
  return false;
}

// Cuts blanks and control characters at both ends. The cast matters where char is signed: bytes of
// UTF-8 beyond ASCII would be negative there and be cut as well. The result points into the
// argument's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// "en_US" as "en-US"; nothing for what is no language tag.
std::optional<std::string> languageValue(std::string_view value) {
  std::string tag;
  std::size_t subtag = 0;
  for (char c : trimmed(value)) {
    if (c == '_' || c == '-') {
      // A separator at the start or right after another would leave an empty subtag.
      if (subtag == 0) return std::nullopt;
      tag += '-';
      subtag = 0;
    } else if ((isAsciiLetter(c) || (c >= '0' && c <= '9' && !tag.empty())) && ++subtag <= 8) {
      // Reached by a letter, or by a digit once the tag has begun, while the subtag has at most 8
      // characters. "es-419" passes; "419" and a subtag of nine letters do not.
      tag += c;
    } else {
      return std::nullopt;
    }
  }
  // Refuses a tag that ends in a separator, such as "en-". An empty value passes and gives an
  // empty string, which in HTML says that the language is unknown.
  if (subtag == 0 && !tag.empty()) return std::nullopt;
  return tag;
}

// Compares without regard to case and returns the lower-case form, so " LTR " becomes "ltr". The
// allowed words must therefore be in lower case themselves.
std::optional<std::string> oneOf(std::string_view value, std::string_view allowed) {
  const std::string lower = lowerCopy(trimmed(value));
  if (listHolds(allowed, lower)) return lower;
  return std::nullopt;
}

}  // namespace

ElementModel elementModel(std::string_view name) {
  const auto* end = std::end(kElements);
  const auto* row =
      std::lower_bound(std::begin(kElements), end, name,
                       [](const ElementRow& r, std::string_view n) { return r.name < n; });
  // The search gives the first row not below the name, which need not be the name's own: "bold"
  // lands on "br", and "xyz" on the end, which must not be read. An unknown name gets the default
  // model, with known false.
  if (row == end || row->name != name) return {};
  return {true, row->phrasing, row->children};
}

std::optional<std::string> allowedAttributeValue(std::string_view element, std::string_view name,
                                                 std::string_view value) {
  // The attributes nearly every page carries everywhere, at once.
  if (name == "id" || name == "title" || name == "style" || name == "role") {
    // These names are all in kGlobalAttributes and no rule below concerns them, so the shortcut
    // changes no answer. A value rule added below for one of them would not be reached.
    return std::string(value);
  }
  if (!takesAttribute(element, name)) return std::nullopt;
  // An empty string still means that the attribute is written; only nullopt leaves it out. Since
  // presence alone counts, checked="false" comes out as checked="" and stays on.
  if (listHolds(kBooleanAttributes, name)) return std::string();
  if (name == "lang" || name == "xml:lang") return languageValue(value);
  if (name == "width" || name == "height") {
    std::string_view number = trimmed(value);
    // Only a "px" directly after the digits is dropped: "120px" gives "120", while "50%" and "120
    // px" are refused.
    if (number.ends_with("px")) number.remove_suffix(2);
    if (allDigits(number)) return std::string(number);
    return std::nullopt;
  }
  if (listHolds(kCountAttributes, name)) {
    const std::string_view number = trimmed(value);
    // A count needs a digit other than zero: "0" and "00" are refused, "007" is kept as written.
    // An empty value fails the second test too.
    if (allDigits(number) && number.find_first_not_of('0') != std::string_view::npos) {
      return std::string(number);
    }
    return std::nullopt;
  }
  // On "li" the value is the item's number; on other elements that take it, such as "option" or
  // "input", it may be text and passes unchanged at the end.
  if (listHolds(kIntegerAttributes, name) || (name == "value" && element == "li")) {
    std::string_view number = trimmed(value);
    const bool negative = number.starts_with('-');
    if (negative) number.remove_prefix(1);
    // The sign was taken off for the digit test and is put back here. A "+3" is refused, as only a
    // minus is taken off.
    if (allDigits(number)) return (negative ? "-" : "") + std::string(number);
    return std::nullopt;
  }
  if (name == "dir") return oneOf(value, "ltr rtl auto");
  if (name == "scope") return oneOf(value, "row col rowgroup colgroup");
  if (name == "shape") return oneOf(value, "rect circle poly default");
  if (name == "border") {
    if (trimmed(value).empty() || trimmed(value) == "1") return std::string(trimmed(value));
    return std::nullopt;
  }
  // Does not go through oneOf, because case has a meaning here: "a" numbers the items with small
  // letters, "A" with capitals. The type of an "input" or "button" is not checked.
  if (name == "type" && element == "ol") {
    const std::string_view type = trimmed(value);
    if (type.size() == 1 && listHolds("1 a A i I", type)) return std::string(type);
    return std::nullopt;
  }
  if (name == "target") {
    const std::string_view target = trimmed(value);
    if (target.empty()) return std::nullopt;
    // A leading underscore is kept for the keywords: "_BLANK" becomes "_blank" and "_new" is
    // refused. Any other name is a window's own and falls through unchanged.
    if (target.starts_with('_')) return oneOf(target, "_blank _self _parent _top");
  }
  // The value is returned unescaped and untrimmed.
  return std::string(value);
}

bool isRegisteredLinkScheme(std::string_view href) {
  const std::string_view link = trimmed(href);
  const std::size_t colon = link.find(':');
  // Without a colon the link is relative, and so is an empty one.
  if (colon == std::string_view::npos) return true;
  const std::string_view scheme = link.substr(0, colon);
  // A colon after a slash, "?" or "#" belongs to a relative reference.
  if (scheme.find_first_of("/?#") != std::string_view::npos) return true;
  // "MAILTO:" passes in any case. A link that starts with a colon has an empty scheme, which
  // matches no word and is refused, and a relative name such as "page:2" is refused too, since
  // "page" is read as its scheme.
  return listHolds("http https mailto ftp tel", lowerCopy(scheme));
}

}  // namespace pagequilt::book
