#include "book/content/section_writer.h"

#include <array>
#include <string_view>
#include <vector>

#include "book/content/script_safety.h"
#include "book/resources/css_ids.h"
#include "core/text.h"
#include "html/elements.h"

namespace pagequilt::book {
namespace {

// Elements the parser adds around content by itself; a browser adds them
// again, so leaving out both their tags keeps the content balanced.
bool isImpliedWrapper(html::Node element) {
  static constexpr std::array<std::string_view, 6> kWrappers = {"html",  "head", "body",
                                                                "tbody", "tr",   "colgroup"};
  return isOneOf(element.tagName(), kWrappers);
}

// The link of an <a> or an <area>, which the book's links rewrite.
bool isLink(html::Node element, const html::Attribute& attribute) {
  return attribute.name == "href" && (element.is("a") || element.is("area"));
}

// Whether the written text holds something that reads as a tag: a stray end
// tag that the parser dropped from the text would otherwise be copied along.
bool looksLikeMarkup(std::string_view text) {
  for (std::size_t at = text.find('<'); at != std::string_view::npos && at + 1 < text.size();
       at = text.find('<', at + 1)) {
    const char next = text[at + 1];
    if (isAsciiLetter(next) || next == '/' || next == '!' || next == '?') return true;
  }
  return false;
}

// An SVG or MathML element named as one of these HTML elements means
// nothing there, but Gumbo (and parsers like it) take it for the HTML one
// when a table or select inside it ends, and read the rest of the book as
// belonging to it. Such an element is written under a name of its own,
// which means as little.
bool isMisreadForeignElement(html::Node element) {
  static constexpr std::array<std::string_view, 4> kMisread = {"select", "colgroup", "frameset",
                                                               "html"};
  return !element.isHtml() && isOneOf(element.tagName(), kMisread);
}

// Where SVG or MathML hold HTML: anywhere else a browser reading the book
// would end the SVG or MathML at an HTML element such as <p>.
bool isHtmlIntegrationPoint(html::Node element) {
  static constexpr std::array<std::string_view, 3> kSvg = {"foreignobject", "desc", "title"};
  static constexpr std::array<std::string_view, 6> kMathMl = {"mi", "mo",    "mn",
                                                              "ms", "mtext", "annotation-xml"};
  switch (element.elementNamespace()) {
    case html::ElementNamespace::kSvg:
      return isOneOf(element.tagName(), kSvg);
    case html::ElementNamespace::kMathMl:
      return isOneOf(element.tagName(), kMathMl);
    case html::ElementNamespace::kHtml:
      return true;
  }
  return true;
}

// The name in an end tag as written ("</DIV >" gives "div").
std::string endTagName(std::string_view tag) {
  std::string name;
  for (std::size_t at = 2; at < tag.size(); ++at) {
    const char c = tag[at];
    if (c == '>' || c == '/' || isHtmlSpace(c)) break;
    name += lowerAscii(c);
  }
  return name;
}

class ContentWriter {
 public:
  ContentWriter(const html::Document& page, const PageContent& content, AttributeRewriter* rewriter,
                std::string& out)
      : page_(page),
        content_(content),
        rewriter_(rewriter),
        out_(out),
        writer_(out),
        // The parser records wrong spans for what follows an ignored "</>"
        // and around NUL bytes; such a page is written from its tree alone.
        trustSpans_(page.source().find("</>") == std::string_view::npos &&
                    page.source().find('\0') == std::string_view::npos) {}

  bool enter(html::Node node) {
    if (node.isElement()) {
      if (!content_.keeps(node)) return false;
      const auto block = content_.blocks.find(node.id());
      if (block != content_.blocks.end()) {
        appendMarker(out_, MarkerKind::kBlock, block->second);
        standIns_.push_back({node.id(), block->second, {}});
      }
      openElement(node);
    } else if (node.isText()) {
      writeText(node);
      closers_.emplace_back();
    } else if (node.isComment()) {
      writeComment(node);
      closers_.emplace_back();
    } else {
      return false;
    }
    return true;
  }

  void leave(html::Node node) {
    out_ += closers_.back();
    closers_.pop_back();
    if (node.isElement()) opened_.pop_back();
    if (!standIns_.empty() && standIns_.back().element == node.id()) {
      const StandIn standIn = std::move(standIns_.back());
      standIns_.pop_back();
      appendMarker(out_, MarkerKind::kBlockEnd, standIn.index);
      out_ += standIn.ids;
      appendMarker(out_, MarkerKind::kBlockStandInEnd, standIn.index);
    }
  }

 private:
  // Whether the element, HTML, stands where the parser put it against the
  // rules (Gumbo leaves some HTML inside SVG or MathML where browsers would
  // have left them): written as it is, it would end the SVG or MathML when
  // the book is read, and take the content after it along.
  bool isStranded(html::Node element) const {
    return element.isHtml() && !opened_.empty() && opened_.back().strandsHtml;
  }

  void openElement(html::Node element) {
    const html::Span start = element.startTag();
    const bool renamed = isMisreadForeignElement(element) || isStranded(element);
    opened_.push_back({renamed, element.isHtml() ? renamed : !isHtmlIntegrationPoint(element)});
    std::string closer;
    if (renamed) {
      // Under a name of its own it means as little where it stands.
      const std::string name = element.tagName() + "_";
      writeSyntheticStartTag(element, name);
      if (!element.selfClosing()) BookWriter(closer).endTag(name);
    } else if (element.is("plaintext")) {
      // Nothing can end <plaintext>: in the book it would swallow every page after it.
      writer_.startTag("pre").endStartTag();
      closer = "</pre>";
    } else if (element.is("noscript") && element.isHtml()) {
      // The book runs no script, so what a page shows without script is
      // its content; a browser with script on would read it as raw text.
    } else if (!start.empty() && !element.startTagIsEndTag()) {
      if (!trustSpans_ || holdsUnsafeAttribute(element, remotePage())) {
        writeSyntheticStartTag(element);
      } else {
        writeStartTag(element, start);
      }
      keepLeadingLineBreak(element, start);
      closer = closerFor(element);
    } else if (!isImpliedWrapper(element)) {
      writeSyntheticStartTag(element);
      closer = closerFor(element);
    }
    closers_.push_back(std::move(closer));
  }

  // The parser drops one line break right after <pre>, <listing> and
  // <textarea>, and so would a browser reading the book: it must stay, or a
  // second line break the page meant to show would be eaten instead.
  void keepLeadingLineBreak(html::Node element, html::Span start) {
    if (!element.is("pre") && !element.is("listing") && !element.is("textarea")) return;
    if (!trustSpans_) {
      out_ += '\n';  // dropped again when read, and keeps a first line break of the text
      return;
    }
    const std::string_view after = page_.source().substr(start.end);
    const std::string_view lineBreak = after.starts_with("\r\n") ? "\r\n"
                                       : after.starts_with("\n") ? "\n"
                                                                 : "";
    if (lineBreak.empty()) return;
    if (element.childCount() > 0 && element.child(0).sourceText().begin == start.end) return;
    out_ += lineBreak;
  }

  // The page's own end tag when it closes this element, else one written anew.
  std::string closerFor(html::Node element) const {
    if (element.isVoid() || element.selfClosing()) return {};
    const std::string name = element.tagName();
    const html::Span end = element.endTag();
    std::string closer;
    if (trustSpans_ && !end.empty() && endTagName(page_.bytes(end)) == name) {
      appendEscapingMarkers(closer, page_.bytes(end));
    } else {
      BookWriter(closer).endTag(name);
    }
    return closer;
  }

  std::optional<Value> rewritten(html::Node element, const html::Attribute& attribute) {
    std::optional<Value> value =
        rewriter_ == nullptr ? std::nullopt : rewriter_->rewrite(element, attribute);
    if (attribute.name == "id" || (attribute.name == "name" && element.is("a"))) {
      keepForStandIns(value.value_or(Value(attribute.value)));
    }
    if (attribute.name == "id" && value) renamedId_ = attribute.value;
    return value;
  }

  // An id inside blocks that may be left out stands in their place then,
  // on an empty <span>, so that links to it still lead there. The outer
  // blocks alone hold them, so that a page nested deep costs no more.
  void keepForStandIns(const Value& id) {
    constexpr std::size_t kStandInDepth = 8;
    if (standIns_.empty()) return;
    std::string span;
    BookWriter(span).startTag("span").attribute("id", id).endStartTag().endTag("span");
    for (std::size_t at = 0; at < standIns_.size() && at < kStandInDepth; ++at) {
      standIns_[at].ids += span;
    }
  }

  bool remotePage() const { return rewriter_ != nullptr && rewriter_->remotePage(); }

  // The page's start tag, with the values the rewriter gives in place of the
  // page's own, each written whole from its parts.
  void writeStartTag(html::Node element, html::Span start) {
    std::size_t copied = start.begin;
    for (std::size_t i = 0; i < element.attributeCount(); ++i) {
      const html::Attribute attribute = element.attributeAt(i);
      if (attribute.valueSpan.empty() || attribute.valueSpan.begin < copied ||
          attribute.valueSpan.end > start.end) {
        continue;
      }
      const std::optional<Value> value = rewritten(element, attribute);
      if (!value) continue;
      writer_.pageMarkup(page_.source().substr(copied, attribute.valueSpan.begin - copied));
      out_ += '"';
      value->writeInAttribute(out_);
      out_ += '"';
      copied = attribute.valueSpan.end;
    }
    const std::string_view rest = page_.source().substr(copied, start.end - copied);
    const std::size_t tagEnd = rest.ends_with("/>")  ? rest.size() - 2
                               : rest.ends_with(">") ? rest.size() - 1
                                                     : rest.size();
    writer_.pageMarkup(rest.substr(0, tagEnd));
    writeRenamedId();
    writer_.pageMarkup(rest.substr(tagEnd));
  }

  // An id renamed to stay unique keeps the page's name in an attribute of
  // its own, which the book's stylesheets select as they selected the id.
  void writeRenamedId() {
    if (!renamedId_) return;
    writer_.attribute(kRenamedIdAttribute, *renamedId_);
    renamedId_.reset();
  }

  // An element whose start tag the page never wrote as such (the parser made
  // it, or copied it to reopen a formatting element), or one whose tag holds
  // an attribute that could run script: written from its parsed parts, which
  // leave out the repeats of an attribute the page's bytes may hold.
  void writeSyntheticStartTag(html::Node element) {
    writeSyntheticStartTag(element, element.tagName());
  }
  void writeSyntheticStartTag(html::Node element, std::string_view tagName) {
    writer_.startTag(tagName);
    for (std::size_t i = 0; i < element.attributeCount(); ++i) {
      const html::Attribute attribute = element.attributeAt(i);
      if (isScriptAttribute(element, attribute)) continue;
      std::optional<Value> value = rewritten(element, attribute);
      // A reference the rewriter refused is left out, and so is a link to a
      // local file, which it keeps as it keeps every link out of the book.
      if (isLocalFileReference(attribute, remotePage()) && (!value || isLink(element, attribute))) {
        continue;
      }
      const std::string_view name = !trustSpans_ || attribute.nameSpan.empty()
                                        ? attribute.name
                                        : page_.bytes(attribute.nameSpan);
      writer_.attribute(name, value.value_or(Value(attribute.value)));
    }
    writeRenamedId();
    // The page closed it in its start tag; no end tag will follow.
    if (element.selfClosing()) {
      writer_.endSelfClosingStartTag();
    } else {
      writer_.endStartTag();
    }
  }

  // A comment is copied when the page wrote it whole; else (never closed, a
  // bogus comment such as "<?xml?>", or bytes the parser recorded wrongly)
  // it is written anew from its text, which in the book could otherwise
  // swallow everything after it.
  void writeComment(html::Node comment) {
    const std::string_view written = page_.bytes(comment.sourceText());
    const bool whole = trustSpans_ && written.size() >= 7 && written.starts_with("<!--") &&
                       written.ends_with("-->") && !written.substr(4).starts_with(">") &&
                       !written.substr(4).starts_with("->");
    if (whole) {
      writer_.pageMarkup(written);
    } else {
      writer_.comment(comment.text());
    }
  }

  void writeText(html::Node text) {
    const std::string_view written = page_.bytes(text.sourceText());
    const html::Node parent = text.parent();
    // Only HTML's own raw-text elements hold text that is not markup; in SVG
    // and MathML a <style> or <title> holds ordinary text.
    // An HTML raw-text element that the parser put straight inside SVG or
    // MathML is read as their element when the book is read: its text is
    // then ordinary text, and must be written as such.
    const html::Node grandparent = parent.valid() ? parent.parent() : html::Node();
    const bool raw = parent.valid() && parent.isElement() && parent.isHtml() &&
                     html::isRawTextElement(parent.tagName()) &&
                     (!grandparent.valid() || grandparent.isHtml()) &&
                     !(!opened_.empty() && opened_.back().renamed);
    if (raw && parent.is("style") && rewriter_ != nullptr) {
      if (const std::optional<std::string> css = rewriter_->styleText(text.text())) {
        writer_.markedStyleText(*css);
        return;
      }
    }
    if (!trustSpans_) {
      if (raw) {
        writer_.pageMarkup(text.text());
      } else {
        writer_.text(text.text());
      }
    } else if (parent.valid() && parent.is("plaintext")) {
      writer_.text(text.text());
    } else if (written.starts_with("<![CDATA[")) {
      // CDATA is read as such only inside SVG or MathML, which the content
      // may leave behind (its root can sit inside them); as escaped text it
      // means the same everywhere.
      writer_.text(text.text());
    } else if (!written.empty() && (raw || !looksLikeMarkup(written))) {
      writer_.pageMarkup(written);
    } else if (raw) {
      writer_.pageMarkup(text.text());
    } else {
      writer_.text(text.text());
    }
  }

  const html::Document& page_;
  const PageContent& content_;
  AttributeRewriter* rewriter_;
  std::string& out_;
  BookWriter writer_;
  bool trustSpans_;
  std::vector<std::string> closers_;
  struct StandIn {
    const void* element;
    std::size_t index;
    std::string ids;  // what stands in the block's place when it is left out
  };
  std::vector<StandIn> standIns_;
  std::optional<std::string> renamedId_;  // the page's name of an id renamed in this tag
  struct Opened {
    bool renamed;      // written under a name of its own
    bool strandsHtml;  // an HTML element inside it would be stranded
  };
  std::vector<Opened> opened_;
};

}  // namespace

ContentFrame contentFrame(const PageContent& content) {
  // The nearest wrappers carry a theme's look; the outer ones lay out the
  // page around the navigation that is gone, and would stack the sections
  // on top of each other (Read the Docs' positioned grid).
  constexpr int kWrappersKept = 3;
  ContentFrame frame;
  int kept = 0;
  for (html::Node at = content.root;
       kept < kWrappersKept && at.valid() && at.isElement() && !at.is("body") && !at.is("html");
       at = at.parent(), ++kept) {
    // Only containers that may stand anywhere in a section keep their name.
    const std::string tag = at.is("article") || at.is("section") ? at.tagName() : "div";
    std::string opening;
    BookWriter writer(opening);
    writer.startTag(tag);
    const std::string_view classes = at.attribute("class").value_or("");
    if (!classes.empty()) writer.attribute("class", classes);
    writer.endStartTag();
    frame.opening = opening + frame.opening;
    BookWriter(frame.closing).endTag(tag);
  }
  return frame;
}

void writeContent(const html::Document& page, const PageContent& content,
                  AttributeRewriter* rewriter, std::string& out) {
  if (!content.root.valid()) return;
  ContentWriter writer(page, content, rewriter, out);
  html::walk(
      content.root, [&](html::Node node) { return writer.enter(node); },
      [&](html::Node node) { writer.leave(node); });
}

std::string contentBytes(const html::Document& page, const PageContent& content,
                         AttributeRewriter* rewriter) {
  std::string out;
  writeContent(page, content, rewriter, out);
  return out;
}

}  // namespace pagequilt::book
