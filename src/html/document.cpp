#include "html/document.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "core/text.h"
namespace pagequilt::html {
namespace {

const GumboNode* asGumbo(const void* node) { return static_cast<const GumboNode*>(node); }

const GumboElement* elementOf(const void* node) {
  const GumboNode* gumbo = asGumbo(node);
  if (gumbo == nullptr) return nullptr;
  if (gumbo->type != GUMBO_NODE_ELEMENT && gumbo->type != GUMBO_NODE_TEMPLATE) return nullptr;
  return &gumbo->v.element;
}

const GumboVector* childrenOf(const void* node) {
  const GumboNode* gumbo = asGumbo(node);
  if (gumbo == nullptr) return nullptr;
  if (gumbo->type == GUMBO_NODE_DOCUMENT) return &gumbo->v.document.children;
  if (const GumboElement* element = elementOf(node)) return &element->children;
  return nullptr;
}

Span spanOf(const GumboStringPiece& piece, const char* source) {
  if (piece.data == nullptr || piece.length == 0) return {};
  const auto begin = static_cast<std::size_t>(piece.data - source);
  return {begin, begin + piece.length};
}

constexpr std::array<std::string_view, 14> kVoidElements = {
    "area",  "base", "br",   "col",   "embed",  "hr",    "img",
    "input", "link", "meta", "param", "source", "track", "wbr"};

const GumboNode* findChild(const GumboNode* parent, GumboTag tag) {
  const GumboVector* children = childrenOf(parent);
  if (children == nullptr) return nullptr;
  for (unsigned i = 0; i < children->length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children->data[i]);
    if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == tag) return child;
  }
  return nullptr;
}

}  // namespace

bool Node::isElement() const { return elementOf(node_) != nullptr; }

bool Node::isText() const {
  const GumboNode* gumbo = asGumbo(node_);
  return gumbo != nullptr &&
         (gumbo->type == GUMBO_NODE_TEXT || gumbo->type == GUMBO_NODE_WHITESPACE ||
          gumbo->type == GUMBO_NODE_CDATA);
}

bool Node::isComment() const {
  return node_ != nullptr && asGumbo(node_)->type == GUMBO_NODE_COMMENT;
}

std::string Node::tagName() const {
  const GumboElement* element = elementOf(node_);
  if (element == nullptr) return {};
  if (element->tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element->tag);
  GumboStringPiece name = element->original_tag;
  gumbo_tag_from_original_text(&name);
  std::string lowered(name.data == nullptr ? "" : std::string_view(name.data, name.length));
  for (char& c : lowered) c = lowerAscii(c);
  return lowered;
}

bool Node::is(std::string_view name) const {
  const GumboElement* element = elementOf(node_);
  if (element == nullptr) return false;
  if (element->tag != GUMBO_TAG_UNKNOWN) return name == gumbo_normalized_tagname(element->tag);
  return tagName() == name;
}

bool Node::isHtml() const {
  const GumboElement* element = elementOf(node_);
  return element != nullptr && element->tag_namespace == GUMBO_NAMESPACE_HTML;
}

bool Node::isVoid() const {
  if (!isHtml()) return false;
  const std::string name = tagName();
  return std::find(kVoidElements.begin(), kVoidElements.end(), name) != kVoidElements.end();
}

ElementNamespace Node::elementNamespace() const {
  const GumboElement* element = elementOf(node_);
  if (element == nullptr) return ElementNamespace::kHtml;
  switch (element->tag_namespace) {
    case GUMBO_NAMESPACE_SVG:
      return ElementNamespace::kSvg;
    case GUMBO_NAMESPACE_MATHML:
      return ElementNamespace::kMathMl;
    default:
      return ElementNamespace::kHtml;
  }
}

std::string Node::xmlName() const {
  const GumboElement* element = elementOf(node_);
  if (element == nullptr || element->tag_namespace != GUMBO_NAMESPACE_SVG) return tagName();
  GumboStringPiece name = element->original_tag;
  if (name.data == nullptr || name.length == 0) return tagName();
  gumbo_tag_from_original_text(&name);
  if (const char* svgName = gumbo_normalize_svg_tagname(&name)) return svgName;
  return tagName();
}

std::optional<std::string_view> Node::attribute(std::string_view name) const {
  const GumboElement* element = elementOf(node_);
  if (element == nullptr) return std::nullopt;
  for (unsigned i = 0; i < element->attributes.length; ++i) {
    const auto* attribute = static_cast<const GumboAttribute*>(element->attributes.data[i]);
    if (equalsIgnoringCase(attribute->name, name)) return std::string_view(attribute->value);
  }
  return std::nullopt;
}

std::size_t Node::attributeCount() const {
  const GumboElement* element = elementOf(node_);
  return element == nullptr ? 0 : element->attributes.length;
}

Attribute Node::attributeAt(std::size_t index) const {
  const auto* attribute =
      static_cast<const GumboAttribute*>(elementOf(node_)->attributes.data[index]);
  static constexpr AttributeNamespace kNamespaces[] = {
      AttributeNamespace::kNone, AttributeNamespace::kXlink, AttributeNamespace::kXml,
      AttributeNamespace::kXmlns};
  const auto ns = static_cast<std::size_t>(attribute->attr_namespace);
  return {attribute->name, attribute->value, spanOf(attribute->original_name, source_),
          spanOf(attribute->original_value, source_),
          ns < std::size(kNamespaces) ? kNamespaces[ns] : AttributeNamespace::kNone};
}

Span Node::startTag() const {
  const GumboElement* element = elementOf(node_);
  return element == nullptr ? Span{} : spanOf(element->original_tag, source_);
}

Span Node::endTag() const {
  const GumboElement* element = elementOf(node_);
  return element == nullptr ? Span{} : spanOf(element->original_end_tag, source_);
}

bool Node::startTagIsEndTag() const {
  const GumboElement* element = elementOf(node_);
  return element != nullptr && element->original_tag.length >= 2 &&
         element->original_tag.data[1] == '/';
}

bool Node::selfClosing() const {
  const GumboElement* element = elementOf(node_);
  if (element == nullptr || element->tag_namespace == GUMBO_NAMESPACE_HTML) return false;
  const GumboStringPiece& tag = element->original_tag;
  return tag.length >= 2 && tag.data[tag.length - 2] == '/' && tag.data[tag.length - 1] == '>';
}

Span Node::sourceText() const {
  const GumboNode* gumbo = asGumbo(node_);
  if (gumbo == nullptr || elementOf(node_) != nullptr || gumbo->type == GUMBO_NODE_DOCUMENT) {
    return {};
  }
  return spanOf(gumbo->v.text.original_text, source_);
}

std::string_view Node::text() const {
  const GumboNode* gumbo = asGumbo(node_);
  if (gumbo == nullptr || elementOf(node_) != nullptr || gumbo->type == GUMBO_NODE_DOCUMENT) {
    return {};
  }
  return gumbo->v.text.text == nullptr ? std::string_view() : gumbo->v.text.text;
}

std::size_t Node::childCount() const {
  const GumboVector* children = childrenOf(node_);
  return children == nullptr ? 0 : children->length;
}

Node Node::child(std::size_t index) const { return Node(childrenOf(node_)->data[index], source_); }

Node Node::parent() const {
  const GumboNode* gumbo = asGumbo(node_);
  if (gumbo == nullptr || gumbo->parent == nullptr || gumbo->parent->type == GUMBO_NODE_DOCUMENT) {
    return {};
  }
  return Node(gumbo->parent, source_);
}

Document::~Document() {
  if (output_ != nullptr) {
    gumbo_destroy_output(&kGumboDefaultOptions, static_cast<GumboOutput*>(output_));
  }
}

Document::Document(Document&& other) noexcept
    : source_(std::move(other.source_)), output_(std::exchange(other.output_, nullptr)) {}

Document& Document::operator=(Document&& other) noexcept {
  if (this != &other) {
    Document gone(std::move(*this));
    source_ = std::move(other.source_);
    output_ = std::exchange(other.output_, nullptr);
  }
  return *this;
}

Node Document::root() const {
  return Node(static_cast<const GumboOutput*>(output_)->root, source_->data());
}

Node Document::head() const {
  return Node(findChild(static_cast<const GumboOutput*>(output_)->root, GUMBO_TAG_HEAD),
              source_->data());
}

Node Document::body() const {
  return Node(findChild(static_cast<const GumboOutput*>(output_)->root, GUMBO_TAG_BODY),
              source_->data());
}

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isTagSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Elements that never hold a second one of their kind open, or that close on
// their own when a sibling begins; they cannot build up depth.
constexpr std::array<std::string_view, 31> kSelfLimiting = {
    "p",    "li",    "dt",    "dd",    "option",  "optgroup", "tr",   "td",
    "th",   "thead", "tbody", "tfoot", "caption", "colgroup", "rb",   "rt",
    "rp",   "rtc",   "html",  "head",  "body",    "a",        "nobr", "button",
    "form", "h1",    "h2",    "h3",    "h4",      "h5",       "h6"};

// Elements whose content is text up to their own end tag.
constexpr std::array<std::string_view, 8> kRawText = {"script", "style",  "textarea", "title",
                                                      "xmp",    "iframe", "noembed",  "noframes"};

template <std::size_t N>
bool isOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string lowerName(std::string_view text, std::size_t& at) {
  std::string name;
  while (at < text.size() && !isTagSpace(text[at]) && text[at] != '/' && text[at] != '>') {
    name += lowerAscii(text[at++]);
  }
  return name;
}

// Skips the attributes of a start tag; returns whether it ended with "/>".
bool skipAttributes(std::string_view text, std::size_t& at) {
  bool slash = false;
  while (at < text.size() && text[at] != '>') {
    const char c = text[at];
    if (c == '"' || c == '\'') {
      const std::size_t close = text.find(c, at + 1);
      at = close == std::string_view::npos ? text.size() : close + 1;
      slash = false;
      continue;
    }
    slash = c == '/';
    ++at;
  }
  if (at < text.size()) ++at;
  return slash;
}

std::size_t skipRawText(std::string_view text, std::size_t at, std::string_view name) {
  const std::string closer = "</" + std::string(name);
  for (std::size_t found = text.find("</", at); found != std::string_view::npos;
       found = text.find("</", found + 2)) {
    if (equalsIgnoringCase(text.substr(found, closer.size()), closer)) return found;
  }
  return text.size();
}

}  // namespace

std::size_t estimateNestingDepth(std::string_view text) {
  std::vector<std::string> open;
  std::size_t deepest = 0;
  std::size_t at = text.find('<');
  while (at != std::string_view::npos && at + 1 < text.size()) {
    if (text.substr(at, 4) == "<!--") {
      const std::size_t close = text.find("-->", at + 4);
      at = close == std::string_view::npos ? text.size() : close + 3;
    } else if (text[at + 1] == '!' || text[at + 1] == '?') {
      const std::size_t close = text.find('>', at);
      at = close == std::string_view::npos ? text.size() : close + 1;
    } else if (text[at + 1] == '/' && at + 2 < text.size() && isAsciiLetter(text[at + 2])) {
      at += 2;
      const std::string name = lowerName(text, at);
      skipAttributes(text, at);
      const auto match = std::find(open.rbegin(), open.rend(), name);
      if (match != open.rend()) open.erase(std::next(match).base(), open.end());
    } else if (isAsciiLetter(text[at + 1])) {
      ++at;
      const std::string name = lowerName(text, at);
      const bool selfClosing = skipAttributes(text, at);
      if (name == "plaintext") break;
      if (isOneOf(name, kRawText)) {
        at = skipRawText(text, at, name);
      } else if (!selfClosing && !isOneOf(name, kVoidElements) && !isOneOf(name, kSelfLimiting)) {
        open.push_back(name);
        deepest = std::max(deepest, open.size());
        if (deepest > kMaxNestingDepth) return deepest;
      }
    } else {
      ++at;
    }
    at = text.find('<', at);
  }
  return deepest;
}

std::string collapseWhitespace(std::string_view text) {
  std::string collapsed;
  bool blank = true;  // drops leading white space
  for (char c : text) {
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    if (space && !blank) collapsed += ' ';
    if (!space) collapsed += c;
    blank = space;
  }
  if (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
  return collapsed;
}

std::string collapsedText(Node node) {
  std::string text;
  walk(node, [&](Node child) {
    if (child.isText()) text += child.text();
    return child.isElement();
  });
  return collapseWhitespace(text);
}

struct Parser {
  static std::variant<Document, ParseFailure> run(std::string source) {
    const std::size_t depth = estimateNestingDepth(source);
    if (depth > kMaxNestingDepth) {
      return ParseFailure{"its elements nest more than " + std::to_string(kMaxNestingDepth) +
                          " levels deep"};
    }
    Document document;
    document.source_ = std::make_unique<std::string>(std::move(source));
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;  // the errors are never read; recording them costs memory
    document.output_ =
        gumbo_parse_with_options(&options, document.source_->data(), document.source_->size());
    if (document.output_ == nullptr) return ParseFailure{"the HTML parser gave up on it"};
    return document;
  }
};

std::variant<Document, ParseFailure> parse(std::string source) {
  return Parser::run(std::move(source));
}

}  // namespace pagequilt::html
