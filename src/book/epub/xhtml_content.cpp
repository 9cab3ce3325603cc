#include "book/epub/xhtml_content.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "book/resources/css_hacks.h"
#include "core/text.h"

namespace pagequilt::book {
namespace {

constexpr std::string_view kXhtmlNamespace = "http://www.w3.org/1999/xhtml";
constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
constexpr std::string_view kMathMlNamespace = "http://www.w3.org/1998/Math/MathML";
constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";

// HTML elements left out with everything in them: scripts and what only
// scripts or plug-ins show, frames, and head elements that a page's body
// may hold but a content document's body may not.
constexpr std::array<std::string_view, 19> kDroppedElements = {
    "script", "noscript", "style",  "link",  "meta",     "base",     "iframe",
    "embed",  "object",   "applet", "frame", "frameset", "noframes", "template",
    "video",  "audio",    "source", "track", "title"};

// Obsolete HTML elements, written as the element that means the same.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kMappedElements = {{
    {"center", "div"},
    {"font", "span"},
    {"tt", "code"},
    {"big", "span"},
    {"acronym", "abbr"},
    {"strike", "s"},
    {"blink", "span"},
    {"marquee", "div"},
    {"listing", "pre"},
    {"xmp", "pre"},
    {"plaintext", "pre"},
    {"dir", "ul"},
    {"nobr", "span"},
    {"image", "img"},
}};

// Presentational attributes of HTML elements that XHTML5 no longer has;
// the look they gave is left to the stylesheets.
constexpr std::array<std::string_view, 31> kDroppedAttributes = {
    "align",   "valign",     "bgcolor", "cellpadding", "cellspacing", "frame",   "rules",
    "summary", "char",       "charoff", "nowrap",      "clear",       "compact", "hspace",
    "vspace",  "language",   "charset", "rev",         "axis",        "link",    "vlink",
    "alink",   "background", "noshade", "longdesc",    "srcset",      "sizes",   "datapagesize",
    "color",   "face",       "scheme"};

// Elements that may keep width and height.
constexpr std::array<std::string_view, 6> kSizedElements = {"img",   "canvas", "input",
                                                            "video", "iframe", "embed"};

std::string_view mappedName(std::string_view name) {
  for (const auto& [obsolete, current] : kMappedElements) {
    if (name == obsolete) return current;
  }
  return name;
}

bool keepsHtmlAttribute(std::string_view element, std::string_view name, std::string_view value) {
  if (isOneOf(name, kDroppedAttributes) || name.starts_with("on")) return false;
  if (name == "width" || name == "height") return isOneOf(element, kSizedElements);
  if (name == "border") return element == "table" && (value.empty() || value == "1");
  if (name == "type") return element != "ul" && element != "li";
  if (name == "scope") return element == "th";
  if (name == "size") return element == "input" || element == "select";
  if (name == "abbr") return element == "th";
  if (name == "shape" || name == "coords") return element == "area";
  if (name == "target") return element == "a" || element == "area" || element == "form";
  if (name == "href" && value.starts_with("javascript:")) return false;
  return true;
}

class XhtmlContentWriter {
 public:
  XhtmlContentWriter(const PageContent& content, AttributeRewriter* rewriter, XmlWriter& writer)
      : content_(content), rewriter_(rewriter), writer_(writer) {}

  bool enter(html::Node node) {
    if (node.isText()) {
      writer_.text(node.text());
      return false;
    }
    if (!node.isElement() || !content_.keeps(node)) return false;
    const html::ElementNamespace ns = node.elementNamespace();
    if (ns == html::ElementNamespace::kHtml && isOneOf(node.tagName(), kDroppedElements)) {
      return false;
    }
    const auto block = content_.blocks.find(node.id());
    if (block != content_.blocks.end()) writeMarker(MarkerKind::kBlock, block->second);
    if (block != content_.blocks.end()) nextBlock_ = block->second;
    open(node, ns);
    return true;
  }

  void leave(html::Node) {
    const Open closed = std::move(open_.back());
    open_.pop_back();
    // A term must be followed by its description: a list that ends in
    // terms gets an empty one.
    if (closed.termPending) writer_.startTag("dd").endStartTag().endTag("dd");
    if (!closed.empty) writer_.endTag(closed.name);
    if (closed.block) {
      writeMarker(MarkerKind::kBlockEnd, *closed.block);
      writer_.markup(closed.standIn);
      writeMarker(MarkerKind::kBlockStandInEnd, *closed.block);
    }
    if (!open_.empty() && open_.back().name == "dl") open_.back().termPending = closed.name == "dt";
  }

  const XhtmlFeatures& features() const { return features_; }

 private:
  struct Open {
    std::string name;
    bool empty = false;                // closed with its start tag
    bool termPending = false;          // a <dl> whose last term has no description yet
    std::optional<std::size_t> block;  // the index of its template block markers
    std::string standIn;               // its ids, on empty spans, for when it is left out
  };

  // An id inside blocks that may be left out stands in their place then, so
  // that links to it still lead there; the outer blocks alone hold them.
  void keepForStandIns(const Value& id) {
    constexpr std::size_t kStandInDepth = 8;
    std::string span;
    XmlWriter(span).startTag("span").attribute("id", id).endStartTag().endTag("span");
    std::size_t blocks = 0;
    for (Open& open : open_) {
      if (!open.block) continue;
      if (++blocks > kStandInDepth) break;
      open.standIn += span;
    }
  }

  void writeMarker(MarkerKind kind, std::size_t index) {
    std::string marker;
    appendMarker(marker, kind, index);
    writer_.markup(marker);
  }

  html::ElementNamespace parentNamespace(html::Node element) const {
    const html::Node parent = element.parent();
    if (open_.empty() || !parent.valid()) return html::ElementNamespace::kHtml;
    return parent.elementNamespace();
  }

  void open(html::Node element, html::ElementNamespace ns) {
    const bool html = ns == html::ElementNamespace::kHtml;
    std::string name = html ? std::string(mappedName(element.tagName())) : element.xmlName();
    if (!isXmlName(name)) name = html ? "span" : "mrow";
    // Terms and descriptions outside a list (gtk-doc's index) stand alone.
    if ((name == "dt" || name == "dd") && (open_.empty() || open_.back().name != "dl")) {
      name = "div";
    }
    const std::optional<std::size_t> block = std::exchange(nextBlock_, std::nullopt);
    // Its own id stands in its place too, should it be left out.
    if (block) open_.push_back({"", true, false, block, {}});
    writer_.startTag(name);
    if (ns != parentNamespace(element)) declareNamespace(ns);
    if (!html && ns == html::ElementNamespace::kSvg) features_.svg = true;
    if (ns == html::ElementNamespace::kMathMl) features_.mathml = true;
    writeAttributes(element, name, html);
    const bool empty = element.childCount() == 0 && (element.isVoid() || !html);
    if (empty) {
      writer_.endEmptyTag();
    } else {
      writer_.endStartTag();
    }
    std::string standIn;
    if (block) {
      standIn = std::move(open_.back().standIn);
      open_.pop_back();
    }
    open_.push_back({std::move(name), empty, false, block, std::move(standIn)});
  }

  void declareNamespace(html::ElementNamespace ns) {
    if (ns == html::ElementNamespace::kSvg) {
      writer_.attribute("xmlns", kSvgNamespace).attribute("xmlns:xlink", kXlinkNamespace);
    } else if (ns == html::ElementNamespace::kMathMl) {
      writer_.attribute("xmlns", kMathMlNamespace);
    } else {
      writer_.attribute("xmlns", kXhtmlNamespace);
    }
  }

  // The attribute's name in the document, or empty when it is left out.
  static std::string attributeName(const html::Attribute& attribute) {
    if (!isXmlName(attribute.name)) return {};
    switch (attribute.ns) {
      case html::AttributeNamespace::kXlink:
        return "xlink:" + std::string(attribute.name);
      case html::AttributeNamespace::kXml:
        return "xml:" + std::string(attribute.name);
      case html::AttributeNamespace::kXmlns:
        return {};
      case html::AttributeNamespace::kNone:
        break;
    }
    return attribute.name == "xmlns" ? std::string() : std::string(attribute.name);
  }

  void writeAttributes(html::Node element, std::string_view name, bool html) {
    const bool anchorName = element.is("a") && !element.attribute("id");
    for (std::size_t i = 0; i < element.attributeCount(); ++i) {
      html::Attribute attribute = element.attributeAt(i);
      // <a name> is how old pages name a target; XHTML names it with an id.
      if (attribute.name == "name" && element.is("a")) {
        if (!anchorName) continue;
        attribute.name = "id";
      }
      const std::string written = attributeName(attribute);
      if (written.empty()) continue;
      if (html && !keepsHtmlAttribute(name, written, attribute.value)) continue;
      if (std::optional<Value> value = rewritten(element, attribute)) {
        if (written == "id") keepForStandIns(*value);
        writer_.attribute(written, *value);
      } else if (written == "id") {
        keepForStandIns(Value(xmlId(attribute.value)));
        writer_.attribute(written, xmlId(attribute.value));
      } else if (written == "style") {
        writer_.attribute(written, epubDeclarations(attribute.value));
      } else {
        writer_.attribute(written, attribute.value);
      }
    }
  }

  std::optional<Value> rewritten(html::Node element, const html::Attribute& attribute) {
    return rewriter_ == nullptr ? std::nullopt : rewriter_->rewrite(element, attribute);
  }

  const PageContent& content_;
  AttributeRewriter* rewriter_;
  XmlWriter& writer_;
  std::vector<Open> open_;
  std::optional<std::size_t> nextBlock_;
  XhtmlFeatures features_;
};

}  // namespace

XhtmlFeatures writeXhtmlContent(const PageContent& content, AttributeRewriter* rewriter,
                                XmlWriter& writer) {
  if (!content.root.valid()) return {};
  XhtmlContentWriter contentWriter(content, rewriter, writer);
  html::walk(
      content.root, [&](html::Node node) { return contentWriter.enter(node); },
      [&](html::Node node) { contentWriter.leave(node); });
  return contentWriter.features();
}

}  // namespace pagequilt::book
