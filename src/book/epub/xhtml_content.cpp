#include "book/epub/xhtml_content.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "book/content/script_safety.h"
#include "book/epub/content_model.h"
#include "book/markers.h"
#include "book/resources/css_hacks.h"
#include "book/resources/css_urls.h"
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
constexpr std::array<std::string_view, 18> kDroppedElements = {
    "script", "style",    "link",     "meta",     "base",  "iframe", "embed",  "object", "applet",
    "frame",  "frameset", "noframes", "template", "video", "audio",  "source", "track",  "title"};

// HTML elements written as their content only: the book runs no script, so
// what a page shows without script is its content.
constexpr std::array<std::string_view, 1> kUnwrappedElements = {"noscript"};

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

// The SVG elements that take a reference (href, xlink:href); on any other
// the schema refuses it.
constexpr std::array<std::string_view, 18> kSvgReferring = {"a",
                                                            "use",
                                                            "image",
                                                            "feImage",
                                                            "pattern",
                                                            "linearGradient",
                                                            "radialGradient",
                                                            "filter",
                                                            "textPath",
                                                            "tref",
                                                            "altGlyph",
                                                            "animate",
                                                            "animateColor",
                                                            "animateMotion",
                                                            "animateTransform",
                                                            "set",
                                                            "mpath",
                                                            "cursor"};

// SVG elements whose reference shows a file: it is stored like a picture.
bool showsFile(html::Node element) {
  return element.elementNamespace() == html::ElementNamespace::kSvg &&
         (element.is("image") || element.tagName() == "feImage" || element.is("feimage"));
}

std::string_view mappedName(std::string_view name) {
  for (const auto& [obsolete, current] : kMappedElements) {
    if (name == obsolete) return current;
  }
  return name;
}

// An <object> that shows a picture: written as an <img> of it.
bool isObjectPicture(html::Node element) {
  if (!element.is("object") || !element.isHtml()) return false;
  const auto data = element.attribute("data");
  const auto type = element.attribute("type");
  if (!data || data->empty()) return false;
  if (type) return lowerCopy(*type).starts_with("image/");
  const std::string lower = lowerCopy(*data);
  for (const char* extension : {".svg", ".png", ".jpg", ".jpeg", ".gif", ".webp"}) {
    if (lower.ends_with(extension)) return true;
  }
  return false;
}

bool isBlank(std::string_view text) {
  for (char c : text) {
    if (!isHtmlSpace(c)) return false;
  }
  return true;
}

// A style attribute's declarations as e-readers take them, its pictures
// (url()) left out: the attribute cannot hold a reference the container
// settles.
std::string styleWithoutPictures(std::string_view declarations) {
  const std::string css = epubDeclarations(declarations);
  if (findIgnoringCase(css, "url(") == std::string::npos) return css;
  class Plain : public MarkerResolver {
    void resolve(MarkerKind, std::size_t, std::string&) override {}
  } plain;
  const std::string marked =
      rewriteCssUrls(css, [](std::string_view) { return std::optional<Value>(Value("data:,")); });
  std::string settled;
  settleMarkers(marked, settled, plain);
  return settled;
}

// Whether an SVG or MathML attribute's url() (a paint, a filter, a clip)
// leads anywhere but the document's own ids: to a file the container does
// not hold.
bool refersOutsideTheDocument(std::string_view value) {
  if (findIgnoringCase(value, "url(") == std::string::npos) return false;
  bool outside = false;
  rewriteCssUrls(value, [&](std::string_view reference) {
    outside |= !reference.starts_with('#');
    return std::optional<Value>();
  });
  return outside;
}

class XhtmlContentWriter {
 public:
  XhtmlContentWriter(const PageContent& content, AttributeRewriter* rewriter, XmlWriter& writer)
      : content_(content),
        rewriter_(rewriter),
        writer_(writer),
        remote_(rewriter != nullptr && rewriter->remotePage()) {}

  bool enter(html::Node node) {
    if (node.isText()) {
      if (content_.keeps(node)) writeText(node.text());
      return false;
    }
    if (!node.isElement() || !content_.keeps(node) || isScriptElement(node)) return false;
    const html::ElementNamespace ns = node.elementNamespace();
    if (ns == html::ElementNamespace::kHtml) {
      if (isObjectPicture(node)) {
        // Nothing in it is written, so its block stands in for nothing.
        const std::optional<std::size_t> block = blockOf(node);
        if (block) writer_.marker(MarkerKind::kBlock, *block);
        writeObjectPicture(node);
        if (block) writer_.marker(MarkerKind::kBlockEnd, *block);
        if (block) writer_.marker(MarkerKind::kBlockStandInEnd, *block);
        return false;
      }
      if (isOneOf(node.tagName(), kDroppedElements)) return false;
      // An <area> without a link leads nowhere and is no valid area.
      if (node.is("area") && !node.attribute("href")) return false;
      if (isOneOf(node.tagName(), kUnwrappedElements)) {
        const BlockStart block = beginBlock(node);
        Open unwrapped = context();
        unwrapped.block = block;
        unwrapped.standIn = block.index ? takeOpeningStandIn() : std::string();
        unwrapped.name.clear();
        unwrapped.wrapper.clear();
        unwrapped.empty = false;
        unwrapped.termPending = false;
        unwrapped.described = false;
        unwrapped.transparentTo = open_.empty() ? kNoParent : parentIndex();
        open_.push_back(std::move(unwrapped));
        return true;
      }
      openHtml(node);
      return true;
    }
    return openForeign(node, ns);
  }

  void leave(html::Node) {
    const Open closed = std::move(open_.back());
    open_.pop_back();
    // A term must be followed by its description: a list that ends in
    // terms gets an empty one.
    if (closed.termPending) writer_.startTag("dd").endStartTag().endTag("dd");
    if (!closed.empty && !closed.name.empty()) writer_.endTag(closed.name);
    if (!closed.wrapper.empty()) writer_.endTag(closed.wrapper);
    if (closed.name == "dt" && closed.wrapper.empty()) {
      if (Open* list = termList()) {
        list->termPending = true;
        list->described = false;
      }
    }
    if (closed.block.index) endBlock(closed);
  }

  const XhtmlFeatures& features() const { return features_; }

 private:
  static constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);

  // Where a template block begins: the index of its markers, and what the
  // <dl> it stands in said before it, for when it is left out.
  struct BlockStart {
    std::optional<std::size_t> index;
    bool termPending = false;
    bool described = false;
  };

  struct Open {
    std::string name;           // as written; empty for an element written as its content
    std::string wrapper;        // an element written around it, closed after it
    bool empty = false;         // closed with its start tag
    bool html = true;           // in the XHTML namespace
    bool phrasingOnly = false;  // its children must be phrasing content
    bool inAnchor = false;      // inside an <a>
    Children children = Children::kFlow;
    bool termPending = false;               // a <dl> whose last term has no description yet
    bool described = false;                 // a <dl> whose last child is a description
    std::size_t transparentTo = kNoParent;  // for an unwrapped element: the open one it stands for
    BlockStart block;                       // a block that may be the site's template
    std::string standIn;                    // its ids, on empty spans, for when it is left out
  };

  std::optional<std::size_t> blockOf(html::Node element) const {
    const auto block = content_.blocks.find(element.id());
    if (block == content_.blocks.end()) return std::nullopt;
    return block->second;
  }

  // The block's marker, before the element and what is written around it
  // (its wrapper, the empty term a description needs), so that leaving the
  // block out leaves all of them out.
  BlockStart beginBlock(html::Node element) {
    BlockStart start;
    start.index = blockOf(element);
    if (!start.index) return start;
    writer_.marker(MarkerKind::kBlock, *start.index);
    if (const Open* list = termList()) {
      start.termPending = list->termPending;
      start.described = list->described;
    }
    opening_ = start.index;
    openingStandIn_.clear();
    return start;
  }

  // The block's own ids stand in its place too; they are written before
  // its Open is.
  std::string takeOpeningStandIn() {
    opening_.reset();
    return std::exchange(openingStandIn_, {});
  }

  // After the block: its end marker, then what stands in its place when it
  // is left out (its ids, as the element it stands in may hold them), then
  // the end of that. A <dl> goes on as it was before the block, which holds
  // whether the block is kept or not.
  void endBlock(const Open& closed) {
    const std::size_t index = *closed.block.index;
    writer_.marker(MarkerKind::kBlockEnd, index);
    Open* list = termList();
    if (!closed.standIn.empty()) {
      const Open& parent = context();
      const bool html = open_.empty() || parent.html;
      if (!html) {
        writer_.startTag("span");
        declareNamespace(html::ElementNamespace::kHtml);
        writer_.endStartTag();
      }
      if (list != nullptr) {
        // A group of its own: a term (unless one waits) and a description.
        if (!closed.block.termPending) writer_.startTag("dt").endStartTag().endTag("dt");
        writer_.startTag("dd").endStartTag().markup(closed.standIn).endTag("dd");
      } else if (!parent.name.empty() && parent.html && parent.children == Children::kListItems) {
        writer_.startTag("li").attribute("hidden", "hidden").endStartTag();
        writer_.markup(closed.standIn).endTag("li");
      } else if (parent.name.empty() || parent.children != Children::kStructured) {
        writer_.markup(closed.standIn);
      }
      if (!html) writer_.endTag("span");
    }
    writer_.marker(MarkerKind::kBlockStandInEnd, index);
    if (list == nullptr) return;
    if (closed.standIn.empty()) {
      list->termPending = closed.block.termPending;
      list->described = closed.block.described;
    } else {
      list->termPending = false;
      list->described = true;
    }
  }

  // An id inside blocks that may be left out stands in their place then, so
  // that links to it still lead there; the outer blocks alone hold them, so
  // that a page nested deep costs no more.
  void keepForStandIns(const Value& id) {
    constexpr std::size_t kStandInDepth = 8;
    std::string span;
    XmlWriter(span).startTag("span").attribute("id", id).endStartTag().endTag("span");
    std::size_t blocks = 0;
    for (Open& open : open_) {
      if (!open.block.index) continue;
      if (++blocks > kStandInDepth) return;
      open.standIn += span;
    }
    if (opening_ && blocks < kStandInDepth) openingStandIn_ += span;
  }

  std::size_t parentIndex() const {
    std::size_t index = open_.size() - 1;
    while (open_[index].name.empty() && open_[index].transparentTo != kNoParent) {
      index = open_[index].transparentTo;
    }
    return index;
  }

  // What the children of the innermost written element may be (a
  // reference until the next element is opened).
  const Open& context() const {
    static const Open kBody;
    return open_.empty() ? kBody : open_[parentIndex()];
  }

  Open* termList() {
    if (open_.empty()) return nullptr;
    Open& parent = open_[parentIndex()];
    return parent.children == Children::kTermGroups && !parent.name.empty() ? &parent : nullptr;
  }

  // A description about to be written in a <dl>: one that no term comes
  // before gets an empty term, since a group begins with one.
  void beginDescription() {
    Open* list = termList();
    if (list == nullptr) return;
    if (!list->termPending && !list->described) writer_.startTag("dt").endStartTag().endTag("dt");
    list->termPending = false;
    list->described = true;
  }

  // The wrapper that text or an element other than an item needs in a list.
  std::string wrapperFor(std::string_view name, const Open& parent) {
    if (parent.name.empty() || !parent.html) return {};
    if (parent.children == Children::kListItems && name != "li") return "li";
    if (parent.children == Children::kTermGroups && name != "dt" && name != "dd") return "dd";
    return {};
  }

  void writeText(std::string_view text) {
    const Open& parent = context();
    const std::string wrapper = isBlank(text) ? std::string() : wrapperFor("", parent);
    if (wrapper == "dd") beginDescription();
    if (!wrapper.empty()) writer_.startTag(wrapper).endStartTag();
    writer_.text(text);
    if (!wrapper.empty()) writer_.endTag(wrapper);
  }

  void openHtml(html::Node element) {
    const Open& parent = context();
    std::string name(mappedName(element.tagName()));
    std::string renamedFrom;
    ElementModel model = isXmlName(name) ? elementModel(name) : ElementModel{};
    if (!model.known) {
      renamedFrom = name;
      name = parent.phrasingOnly ? "span" : "div";
    } else if (parent.phrasingOnly && !model.phrasing) {
      renamedFrom = name;
      name = "span";
    } else if (name == "a" && parent.inAnchor) {
      name = "span";
    } else if ((name == "dt" || name == "dd") && parent.children != Children::kTermGroups) {
      // Terms and descriptions outside a list (gtk-doc's index) stand alone.
      name = "div";
    } else if (name == "li" && parent.children != Children::kListItems) {
      name = "div";
    }
    model = elementModel(name);
    Open open;
    open.block = beginBlock(element);
    open.wrapper = wrapperFor(name, parent);
    if (name == "dd" || open.wrapper == "dd") beginDescription();
    if (!open.wrapper.empty()) writer_.startTag(open.wrapper).endStartTag();
    writer_.startTag(name);
    if (!parent.html) declareNamespace(html::ElementNamespace::kHtml);
    writeHtmlAttributes(element, name, renamedFrom);
    open.empty = element.childCount() == 0 && element.isVoid();
    if (open.empty) {
      writer_.endEmptyTag();
    } else {
      writer_.endStartTag();
    }
    open.name = std::move(name);
    open.children = model.children;
    open.phrasingOnly = model.children == Children::kPhrasing ||
                        (model.children == Children::kTransparent && parent.phrasingOnly);
    open.inAnchor = parent.inAnchor || open.name == "a";
    if (open.block.index) open.standIn = takeOpeningStandIn();
    open_.push_back(std::move(open));
  }

  bool openForeign(html::Node element, html::ElementNamespace ns) {
    std::string name = element.xmlName();
    if (!isXmlName(name)) {
      if (ns != html::ElementNamespace::kMathMl) return false;
      name = "mrow";
    }
    const Open& parent = context();
    Open open;
    open.html = false;
    open.block = beginBlock(element);
    open.wrapper = wrapperFor(name, parent);
    if (open.wrapper == "dd") beginDescription();
    if (!open.wrapper.empty()) writer_.startTag(open.wrapper).endStartTag();
    writer_.startTag(name);
    if (open_.empty() || element.parent().elementNamespace() != ns) declareNamespace(ns);
    if (ns == html::ElementNamespace::kSvg) features_.svg = true;
    if (ns == html::ElementNamespace::kMathMl) features_.mathml = true;
    writeForeignAttributes(element);
    open.empty = element.childCount() == 0;
    if (open.empty) {
      writer_.endEmptyTag();
    } else {
      writer_.endStartTag();
    }
    open.name = std::move(name);
    open.children = Children::kFlow;
    open.inAnchor = parent.inAnchor;
    if (open.block.index) open.standIn = takeOpeningStandIn();
    open_.push_back(std::move(open));
    return true;
  }

  void writeObjectPicture(html::Node element) {
    const Open& parent = context();
    const std::string wrapper = wrapperFor("img", parent);
    if (wrapper == "dd") beginDescription();
    if (!wrapper.empty()) writer_.startTag(wrapper).endStartTag();
    writer_.startTag("img");
    html::Attribute data;
    data.name = "data";
    data.value = *element.attribute("data");
    if (std::optional<Value> value = rewritten(element, data)) {
      writer_.attribute("src", *value);
    } else {
      writer_.attribute("src", data.value);
    }
    writer_.attribute("alt", "");
    for (const char* size : {"width", "height"}) {
      const auto value = element.attribute(size);
      if (!value) continue;
      if (auto allowed = allowedAttributeValue("img", size, *value))
        writer_.attribute(size, *allowed);
    }
    writer_.endEmptyTag();
    if (!wrapper.empty()) writer_.endTag(wrapper);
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

  void writeHtmlAttributes(html::Node element, std::string_view name,
                           const std::string& renamedFrom) {
    const bool anchorName = element.is("a") && !element.attribute("id");
    // A renamed element carries its old name as a class, beside its own.
    std::string classes = renamedFrom;
    const auto own = element.attribute("class");
    if (own && !own->empty()) classes += (classes.empty() ? "" : " ") + std::string(*own);
    if (!own && !classes.empty()) writer_.attribute("class", classes);
    bool alt = false;
    for (std::size_t i = 0; i < element.attributeCount(); ++i) {
      html::Attribute attribute = element.attributeAt(i);
      if (attribute.name == "class") {
        if (!classes.empty()) writer_.attribute("class", classes);
        classes.clear();
        continue;
      }
      // <a name> is how old pages name a target; XHTML names it with an id.
      if (attribute.name == "name" && element.is("a")) {
        if (!anchorName) continue;
        attribute.name = "id";
      }
      const std::string written = attributeName(attribute);
      if (written.empty() || isScriptAttribute(element, attribute)) continue;
      if (written == "href" && !isRegisteredLinkScheme(attribute.value)) continue;
      const std::optional<std::string> allowed =
          allowedAttributeValue(name, written, attribute.value);
      if (!allowed) continue;
      std::optional<Value> value = rewritten(element, attribute);
      if (!value && isLocalFileReference(attribute, remote_)) continue;
      alt |= written == "alt";
      if (written == "id") keepForStandIns(value ? *value : Value(xmlId(attribute.value)));
      if (value) {
        // A link is settled whole, so that one to no web address can go
        // (an <area> keeps its href, which then leads to its own page).
        if (auto link = value->soleMarker(MarkerKind::kLink); link && name == "a") {
          writer_.marker(MarkerKind::kLinkAttribute, *link);
        } else {
          writer_.attribute(written, *value);
        }
      } else if (written == "id") {
        writer_.attribute(written, xmlId(attribute.value));
      } else if (written == "style") {
        writer_.attribute(written, styleWithoutPictures(attribute.value));
      } else {
        writer_.attribute(written, *allowed);
      }
    }
    if (name == "img" && !alt) writer_.attribute("alt", "");
  }

  void writeForeignAttributes(html::Node element) {
    // MathML declares no xlink prefix of its own: the element that uses it does.
    bool xlinkDeclared = element.elementNamespace() != html::ElementNamespace::kMathMl;
    for (std::size_t i = 0; i < element.attributeCount(); ++i) {
      const html::Attribute attribute = element.attributeAt(i);
      const std::string written = attributeName(attribute);
      if (written.empty() || isScriptAttribute(element, attribute)) continue;
      // SVG 1.1's script and style languages, which SVG 2 has not.
      if (equalsIgnoringCase(written, "contentscripttype") ||
          equalsIgnoringCase(written, "contentstyletype")) {
        continue;
      }
      std::optional<Value> value = rewritten(element, attribute);
      if (!value && isLocalFileReference(attribute, remote_)) continue;
      if (written.starts_with("xlink:") && !xlinkDeclared) {
        writer_.attribute("xmlns:xlink", kXlinkNamespace);
        xlinkDeclared = true;
      }
      const bool reference = written == "href" || written == "xlink:href" || written == "src";
      if (reference && element.elementNamespace() == html::ElementNamespace::kSvg &&
          !isOneOf(element.xmlName(), kSvgReferring)) {
        continue;
      }
      if (written == "id") keepForStandIns(value ? *value : Value(xmlId(attribute.value)));
      if (value) {
        writer_.attribute(written, *value);
      } else if (written == "id") {
        writer_.attribute(written, xmlId(attribute.value));
      } else if ((reference && !attribute.value.starts_with('#') &&
                  (element.is("use") || showsFile(element) || element.is("mglyph"))) ||
                 refersOutsideTheDocument(attribute.value)) {
        // A file the container does not hold: the reference would leave the book.
        continue;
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
  const bool remote_;
  std::vector<Open> open_;
  std::optional<std::size_t> opening_;  // the block whose start tag is being written
  std::string openingStandIn_;          // its own ids, until its Open holds them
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
