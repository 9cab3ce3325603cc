/*
 * Reads HTML in two independent ways. Most functions query a Gumbo tree owned by HtmlDocument:
 * walk visits its nodes in document order, elementsWhere and textOf build on walk, and the finders
 * and the lists of links, ids and sections build on those two. seamBalanceError instead scans raw
 * bytes with its own tokenizer, because a parser repairs missing end tags and so hides them.
 * Elements are bare pointers into the tree and must not outlive the document.
 */
#include "support/html_probe.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <utility>

#include "support/temp_dir.h"

namespace pagequilt::test {
namespace {

// A no-break space is not in this set, so textOf keeps it as text.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Only A to Z change, whatever the locale, so the bytes of UTF-8 characters pass through
// untouched.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), lowerAscii);
  return result;
}

// Gumbo gives template elements a node type of their own but stores them like other elements.
// Without the second test they and their contents would be missed.
bool isElement(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

// Only for document and element nodes: other types keep text in the same union, so the caller
// checks the type first.
const GumboVector& childrenOf(const GumboNode* node) {
  return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
}

const GumboNode* childAt(const GumboVector& children, unsigned int i) {
  return static_cast<const GumboNode*>(children.data[i]);
}

// Visits every node below root in document order; the subtree of a node for
// which visit returns false is not entered. Iterative, so that deep nesting
// cannot exhaust the stack.
template <typename Visit>
void walk(const GumboNode* root, Visit visit) {
  // Each entry holds a node on the way down and the index of its next child. The root is only the
  // starting point and is never passed to visit.
  std::vector<std::pair<const GumboNode*, unsigned int>> path{{root, 0}};
  while (!path.empty()) {
    auto& [node, next] = path.back();
    const bool hasChildren = node->type == GUMBO_NODE_DOCUMENT || isElement(node);
    if (!hasChildren || next >= childrenOf(node).length) {
      path.pop_back();
      continue;
    }
    // The index is advanced before the child is pushed, since node and next refer into path and
    // emplace_back may move its storage.
    const GumboNode* child = childAt(childrenOf(node), next++);
    if (visit(child)) path.emplace_back(child, 0);
  }
}

// The blank at the end of text carries over between calls, so "a " followed by " b" gives "a b".
// Leading blanks are dropped because text is still empty, and at most one blank is left at the
// end.
void appendCollapsed(std::string& text, std::string_view piece) {
  for (char c : piece) {
    if (isBlank(c)) {
      if (!text.empty() && text.back() != ' ') text += ' ';
    } else {
      text += c;
    }
  }
}

std::vector<std::string> textsOf(const std::vector<Element>& elements) {
  std::vector<std::string> texts;
  for (Element element : elements) texts.push_back(textOf(element));
  return texts;
}

// The alt of an <img> that is the element's only content but white space.
std::string lonePictureAlt(Element element) {
  Element picture = nullptr;
  const GumboVector& children = element->v.element.children;
  for (unsigned int i = 0; i < children.length; ++i) {
    const GumboNode* child = childAt(children, i);
    if (child->type == GUMBO_NODE_WHITESPACE || child->type == GUMBO_NODE_COMMENT) continue;
    // Text, another element or a second picture makes the result empty. Only direct children
    // count, so a picture wrapped in a span is not found.
    if (!isElement(child) || tagName(child) != "img" || picture != nullptr) return "";
    picture = child;
  }
  // A picture without an alt gives the same empty string as no lone picture.
  return picture ? attribute(picture, "alt").value_or("") : "";
}

// Serves both a and link elements. Only href stays optional, so a missing one can be told from an
// empty one; the other attributes become empty strings.
Link linkOf(Element element) {
  Link link;
  link.element = element;
  link.href = attribute(element, "href");
  link.rel = attribute(element, "rel").value_or("");
  link.accesskey = attribute(element, "accesskey").value_or("");
  link.title = attribute(element, "title").value_or("");
  link.text = textOf(element);
  link.pictureAlt = lonePictureAlt(element);
  return link;
}

// --- The strict tokenizer behind seamBalanceError ---

constexpr std::array<std::string_view, 16> kVoidElements = {
    "area", "base", "br",    "col",    "embed", "hr",  "img",    "input",
    "link", "meta", "param", "source", "track", "wbr", "keygen", "basefont"};
// Inside these elements a '<' does not open a tag, so the scan jumps to their end tag.
constexpr std::array<std::string_view, 6> kRawTextElements = {"script", "style", "textarea",
                                                              "title",  "xmp",   "plaintext"};

template <size_t N>
bool isOneOf(const std::array<std::string_view, N>& names, std::string_view name) {
  // The comparison is exact, which works because readTag has already lowered the name.
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The end is an offset into the whole input, so the scan can go on from it directly.
struct Tag {
  std::string name;  // lower case
  bool isEnd = false;
  bool selfClosing = false;
  size_t end = 0;  // just past the closing '>'
};

// Reads the tag whose '<' is at `at`; nothing when the input ends inside it.
std::optional<Tag> readTag(std::string_view html, size_t at) {
  // The caller has made sure that a character follows the '<', so the first read is within the
  // input.
  Tag tag;
  size_t pos = at + 1;
  if (html[pos] == '/') {
    tag.isEnd = true;
    ++pos;
  }
  const size_t nameStart = pos;
  while (pos < html.size() && !isBlank(html[pos]) && html[pos] != '/' && html[pos] != '>') ++pos;
  tag.name = lowered(html.substr(nameStart, pos - nameStart));
  while (pos < html.size()) {
    const char c = html[pos];
    if (c == '>') {
      tag.end = pos + 1;
      return tag;
    }
    if (c == '/' && pos + 1 < html.size() && html[pos + 1] == '>') {
      tag.selfClosing = true;
      tag.end = pos + 2;
      return tag;
    }
    if (c == '"' || c == '\'') {
      // A quoted value is skipped as a whole, so the '>' in title="a>b" does not end the tag.
      const size_t close = html.find(c, pos + 1);
      if (close == std::string_view::npos) return std::nullopt;
      pos = close + 1;
      continue;
    }
    ++pos;
  }
  return std::nullopt;
}

// Where the end tag `</name` of a raw text element begins, from `from` on.
size_t rawTextEnd(std::string_view html, size_t from, const std::string& name) {
  const std::string closing = "</" + name;
  for (size_t at = html.find("</", from); at != std::string_view::npos;
       at = html.find("</", at + 2)) {
    // Lowering the input lets an upper-case end tag close the element as well. Near the end of the
    // input substr returns a shorter piece, which cannot match.
    if (lowered(html.substr(at, closing.size())) == closing) return at;
  }
  // Without an end tag the rest of the input is raw text, and the scan ends with the element still
  // open.
  return html.size();
}

// The offset serves only the error messages.
struct OpenElement {
  std::string name;
  size_t offset;
};

std::string describe(const OpenElement& open) {
  return "<" + open.name + "> at offset " + std::to_string(open.offset);
}

// Looks at the whole stack, not just its top: a path inside a g inside an svg is foreign content
// too.
bool insideForeignContent(const std::vector<OpenElement>& open) {
  return std::any_of(open.begin(), open.end(),
                     [](const OpenElement& e) { return e.name == "svg" || e.name == "math"; });
}

// Where the markup construct that begins with "<!" or "<?" at `at` ends.
size_t skipDeclaration(std::string_view html, size_t at) {
  std::string_view terminator = ">";
  // Comments and CDATA sections may contain a plain '>', so they need their longer terminators.
  if (html.substr(at, 4) == "<!--") terminator = "-->";
  if (html.substr(at, 9) == "<![CDATA[") terminator = "]]>";
  // Searching from just behind the first two characters lets the dashes that open a comment also
  // close it, as HTML does when a '>' follows them at once.
  const size_t end = html.find(terminator, at + 2);
  return end == std::string_view::npos ? html.size() : end + terminator.size();
}

}  // namespace

HtmlDocument::HtmlDocument(std::string html) : html_(std::move(html)) {
  // The tree keeps pointers into the parsed bytes, so it is made from the member that lives as
  // long as the tree, not from the parameter, which has been moved from.
  output_ = gumbo_parse_with_options(&kGumboDefaultOptions, html_.data(), html_.size());
}

HtmlDocument HtmlDocument::fromFile(const std::string& path) {
  // The class can be neither copied nor moved; returning a temporary works because it is built
  // directly in the caller's object.
  return HtmlDocument(readFile(path));
}

HtmlDocument::~HtmlDocument() { gumbo_destroy_output(&kGumboDefaultOptions, output_); }

Element HtmlDocument::html() const { return output_->root; }

// Null when there is no such element, which elementsWhere accepts as a root.
Element HtmlDocument::head() const {
  std::vector<Element> found = elementsByTag(html(), "head");
  return found.empty() ? nullptr : found.front();
}

Element HtmlDocument::body() const {
  std::vector<Element> found = elementsByTag(html(), "body");
  return found.empty() ? nullptr : found.front();
}

std::string tagName(Element element) {
  const GumboElement& e = element->v.element;
  if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
  // A copy is needed because the next call narrows the piece in place, from the whole start tag to
  // the name in it. My-Tag with attributes is cut to My-Tag and then lowered to my-tag.
  GumboStringPiece name = e.original_tag;
  gumbo_tag_from_original_text(&name);
  return lowered(std::string_view(name.data, name.length));
}

std::optional<std::string> attribute(Element element, std::string_view name) {
  const GumboAttribute* found =
      gumbo_get_attribute(&element->v.element.attributes, std::string(name).c_str());
  if (found == nullptr) return std::nullopt;
  return std::string(found->value);
}

bool hasClass(Element element, std::string_view name) {
  const std::optional<std::string> classes = attribute(element, "class");
  if (!classes) return false;
  size_t at = 0;
  while (at < classes->size()) {
    while (at < classes->size() && isBlank((*classes)[at])) ++at;
    size_t end = at;
    while (end < classes->size() && !isBlank((*classes)[end])) ++end;
    // Whole words are compared, with case, so pagequilt-page does not match a class that merely
    // begins with it.
    if (std::string_view(*classes).substr(at, end - at) == name) return true;
    at = end;
  }
  return false;
}

bool isHeading(Element element) {
  const std::string name = tagName(element);
  // The digit test also rejects hr, which has the right length and first letter.
  return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

std::optional<size_t> startOffset(Element element) {
  if (element->v.element.original_tag.length == 0) return std::nullopt;
  return element->v.element.start_pos.offset;
}

std::vector<Element> childElements(Element parent) {
  std::vector<Element> children;
  const GumboVector& all = parent->v.element.children;
  for (unsigned int i = 0; i < all.length; ++i) {
    if (isElement(childAt(all, i))) children.push_back(childAt(all, i));
  }
  return children;
}

std::vector<Element> elementsWhere(Element root, const ElementMatch& match,
                                   const ElementMatch& skip) {
  std::vector<Element> found;
  // Lets callers pass the result of a search that found nothing.
  if (root == nullptr) return found;
  walk(root, [&](const GumboNode* node) {
    // The skip test comes first, so a skipped element is neither matched nor entered. An empty
    // function counts as no test.
    if (!isElement(node) || (skip && skip(node))) return false;
    if (match(node)) found.push_back(node);
    // A match is entered as well, so nested matches are found, the outer one first.
    return true;
  });
  return found;
}

std::vector<Element> elementsByTag(Element root, std::string_view tag) {
  // tagName gives lower case, so the tag must be passed in lower case.
  return elementsWhere(root, [&](Element e) { return tagName(e) == tag; });
}

std::vector<Element> elementsByClass(Element root, std::string_view name) {
  return elementsWhere(root, [&](Element e) { return hasClass(e, name); });
}

std::vector<Element> elementsByAttribute(Element root, std::string_view name,
                                         std::optional<std::string_view> value) {
  return elementsWhere(root, [&](Element e) {
    const std::optional<std::string> found = attribute(e, name);
    // Passing an empty value asks for an empty attribute, while passing nothing accepts each
    // element that has the attribute.
    return found && (!value || *found == *value);
  });
}

bool isWithin(Element element, Element ancestor) {
  // The climb starts at the element itself, so an element is within itself. A null ancestor gives
  // false.
  for (const GumboNode* node = element; node != nullptr; node = node->parent) {
    if (node == ancestor) return true;
  }
  return false;
}

std::string textOf(Element element) {
  std::string text;
  walk(element, [&](const GumboNode* node) {
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
        node->type == GUMBO_NODE_CDATA) {
      appendCollapsed(text, node->v.text.text);
    }
    // Entering elements only keeps comments out. No blank is added at element borders, so adjacent
    // b and i elements holding "a" and "b" give "ab".
    return isElement(node);
  });
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::vector<std::string> headingTexts(Element root, const ElementMatch& skip) {
  return textsOf(elementsWhere(root, isHeading, skip));
}

std::vector<std::string> preTexts(Element root, const ElementMatch& skip) {
  return textsOf(elementsWhere(
      root, [](Element e) { return tagName(e) == "pre"; }, skip));
}

std::vector<Link> links(Element root, const ElementMatch& skip) {
  std::vector<Link> found;
  for (Element a : elementsWhere(
           root, [](Element e) { return tagName(e) == "a"; }, skip)) {
    found.push_back(linkOf(a));
  }
  return found;
}

std::vector<Link> headLinks(const HtmlDocument& document) {
  std::vector<Link> found;
  for (Element link : elementsByTag(document.head(), "link")) found.push_back(linkOf(link));
  return found;
}

std::vector<std::string> ids(const HtmlDocument& document) {
  std::vector<std::string> found;
  for (Element e : elementsWhere(document.html(), [](Element) { return true; })) {
    // An anchor whose id and name are equal is listed twice, the id first.
    if (std::optional<std::string> id = attribute(e, "id")) found.push_back(*id);
    if (tagName(e) != "a") continue;
    if (std::optional<std::string> name = attribute(e, "name")) found.push_back(*name);
  }
  return found;
}

std::vector<PageSection> pageSections(const HtmlDocument& document) {
  std::vector<PageSection> sections;
  for (Element e : elementsByClass(document.html(), "pagequilt-page")) {
    if (tagName(e) != "section") continue;
    // The offset counts from the first byte of the document, so it can be passed to
    // seamBalanceError together with bytes().
    sections.push_back({e, attribute(e, "id").value_or(""),
                        attribute(e, "data-source").value_or(""), startOffset(e).value_or(0)});
  }
  return sections;
}

std::string seamBalanceError(std::string_view html, size_t start) {
  // With a start tag guaranteed here, the first tag read below is either pushed or reported, and
  // no end tag can meet an empty stack.
  if (start + 1 >= html.size() || html[start] != '<' || !isAsciiLetter(html[start + 1])) {
    return "no start tag at offset " + std::to_string(start);
  }
  std::vector<OpenElement> open;
  for (size_t pos = start; pos < html.size();) {
    const size_t at = html.find('<', pos);
    if (at == std::string_view::npos || at + 1 >= html.size()) break;
    const char after = html[at + 1];
    if (after == '!' || after == '?') {
      pos = skipDeclaration(html, at);
      continue;
    }
    const bool endTag = after == '/' && at + 2 < html.size() && isAsciiLetter(html[at + 2]);
    if (!endTag && !isAsciiLetter(after)) {  // a '<' that is text
      pos = at + 1;
      continue;
    }
    const std::optional<Tag> tag = readTag(html, at);
    if (!tag) break;
    pos = tag->end;
    if (tag->isEnd) {  // never the first tag, so something is open
      // With a div at offset 0, a p at 5, the text x at 8 and the div's end tag at 9, the p is on
      // top here, and the message names the end tag at 9 and the p at 5.
      if (open.back().name != tag->name) {
        return "</" + tag->name + "> at offset " + std::to_string(at) + " does not close " +
               describe(open.back());
      }
      open.pop_back();
      // The element opened at start is now closed, so what follows it is not looked at.
      if (open.empty()) return "";
      continue;
    }
    // The tag itself counts, so a self-closing svg is foreign although nothing around it is.
    const bool foreign = insideForeignContent(open) || tag->name == "svg" || tag->name == "math";
    // A self-closing div in plain HTML is still pushed, because HTML ignores the slash there.
    if (isOneOf(kVoidElements, tag->name) || (tag->selfClosing && foreign)) {
      // The stack can be empty here only for the tag at start, which then has no content to
      // balance.
      if (open.empty())
        return "<" + tag->name + "> at offset " + std::to_string(at) + " opens no element";
      continue;
    }
    open.push_back({tag->name, at});
    // Skipped in foreign content, where a title or style holds ordinary markup. The scan resumes
    // at the end tag itself, which then pops the element as usual.
    if (!foreign && isOneOf(kRawTextElements, tag->name)) pos = rawTextEnd(html, pos, tag->name);
  }
  // The stack is empty here only when the first tag never reached its '>'.
  if (open.empty()) return "the start tag at offset " + std::to_string(start) + " is cut off";
  return "the input ends with " + describe(open.back()) + " still open";
}

}  // namespace pagequilt::test
