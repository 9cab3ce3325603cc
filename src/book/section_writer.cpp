#include "book/section_writer.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "core/text.h"

namespace pagequilt::book {
namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Elements the parser adds around content by itself; a browser adds them
// again, so leaving out both their tags keeps the content balanced.
bool isImpliedWrapper(html::Node element) {
  static constexpr std::array<std::string_view, 6> kWrappers = {"html",  "head", "body",
                                                                "tbody", "tr",   "colgroup"};
  const std::string name = element.tagName();
  return std::find(kWrappers.begin(), kWrappers.end(), name) != kWrappers.end();
}

bool holdsRawText(html::Node element) {
  static constexpr std::array<std::string_view, 9> kRawText = {
      "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "plaintext"};
  const std::string name = element.tagName();
  return std::find(kRawText.begin(), kRawText.end(), name) != kRawText.end();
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

std::string syntheticStartTag(const html::Document& page, html::Node element) {
  std::string tag = "<" + element.tagName();
  for (std::size_t i = 0; i < element.attributeCount(); ++i) {
    const html::Attribute attribute = element.attributeAt(i);
    tag += ' ';
    tag += attribute.nameSpan.empty() ? std::string(attribute.name)
                                      : std::string(page.bytes(attribute.nameSpan));
    tag += "=\"" + escapeHtml(attribute.value) + "\"";
  }
  return tag + ">";
}

// The name in an end tag as written ("</DIV >" gives "div").
std::string endTagName(std::string_view tag) {
  std::string name;
  for (std::size_t at = 2; at < tag.size(); ++at) {
    const char c = tag[at];
    if (c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') break;
    name += lowerAscii(c);
  }
  return name;
}

class Writer {
 public:
  Writer(const html::Document& page, const PageContent& content, AttributeRewriter* rewriter)
      : page_(page), content_(content), rewriter_(rewriter) {}

  bool enter(html::Node node) {
    if (node.isElement()) {
      if (!content_.keeps(node)) return false;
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

  void leave(html::Node) {
    append(closers_.back());
    closers_.pop_back();
  }

  std::string take() { return std::move(out_); }

 private:
  void openElement(html::Node element) {
    const html::Span start = element.startTag();
    std::string closer;
    if (element.is("plaintext")) {
      // Nothing can end <plaintext>: in the book it would swallow every page after it.
      append("<pre>");
      closer = "</pre>";
    } else if (!start.empty() && !element.startTagIsEndTag()) {
      writeStartTag(element, start);
      keepLeadingLineBreak(element, start);
      closer = closerFor(element);
    } else if (!isImpliedWrapper(element)) {
      append(syntheticStartTag(page_, element));
      closer = closerFor(element);
    }
    closers_.push_back(std::move(closer));
  }

  // The parser drops one line break right after <pre>, <listing> and
  // <textarea>, and so would a browser reading the book: it must stay, or a
  // second line break the page meant to show would be eaten instead.
  void keepLeadingLineBreak(html::Node element, html::Span start) {
    if (!element.is("pre") && !element.is("listing") && !element.is("textarea")) return;
    const std::string_view after = page_.source().substr(start.end);
    const std::string_view lineBreak = after.starts_with("\r\n") ? "\r\n"
                                       : after.starts_with("\n") ? "\n"
                                                                 : "";
    if (lineBreak.empty()) return;
    if (element.childCount() > 0 && element.child(0).sourceText().begin == start.end) return;
    out_ += lineBreak;
  }

  std::string closerFor(html::Node element) const {
    if (element.isVoid() || element.selfClosing()) return {};
    const std::string name = element.tagName();
    const html::Span end = element.endTag();
    if (!end.empty() && endTagName(page_.bytes(end)) == name) return std::string(page_.bytes(end));
    return "</" + name + ">";
  }

  // The page's start tag, with the values the rewriter gives in place of the page's own.
  void writeStartTag(html::Node element, html::Span start) {
    if (rewriter_ == nullptr) {
      append(page_.bytes(start));
      return;
    }
    std::size_t copied = start.begin;
    for (std::size_t i = 0; i < element.attributeCount(); ++i) {
      const html::Attribute attribute = element.attributeAt(i);
      if (attribute.valueSpan.empty() || attribute.valueSpan.begin < copied ||
          attribute.valueSpan.end > start.end) {
        continue;
      }
      std::optional<std::string> value = rewriter_->rewrite(element, attribute);
      if (!value) continue;
      append(page_.source().substr(copied, attribute.valueSpan.begin - copied));
      out_ += '"' + *value + '"';
      copied = attribute.valueSpan.end;
    }
    append(page_.source().substr(copied, start.end - copied));
  }

  // Page bytes; with a rewriter, a byte that would open a marker is escaped.
  void append(std::string_view bytes) {
    if (rewriter_ == nullptr || bytes.find(kMarker) == std::string_view::npos) {
      out_ += bytes;
      return;
    }
    for (char c : bytes) {
      out_ += c;
      if (c == kMarker) out_ += '0';
    }
  }

  // A comment the page never closed runs to its end; in the book it would
  // swallow everything after it.
  void writeComment(html::Node comment) {
    const std::string_view written = page_.bytes(comment.sourceText());
    append(written);
    if (written.starts_with("<!--")) {
      if (written.size() < 5 || !(written.ends_with("-->") || written.ends_with("--!>"))) {
        out_ += "-->";
      }
    } else if (!written.ends_with(">")) {
      out_ += ">";
    }
  }

  void writeText(html::Node text) {
    const std::string_view written = page_.bytes(text.sourceText());
    const html::Node parent = text.parent();
    const bool raw = parent.valid() && parent.isElement() && holdsRawText(parent);
    if (parent.valid() && parent.is("plaintext")) {
      append(escapeHtml(text.text()));
      return;
    }
    if (written.starts_with("<![CDATA[")) {
      // CDATA is read as such only inside SVG or MathML, which the content
      // may leave behind (its root can sit inside them); as escaped text it
      // means the same everywhere.
      append(escapeHtml(text.text()));
    } else if (!written.empty() && (raw || !looksLikeMarkup(written))) {
      append(written);
    } else {
      append(raw ? std::string(text.text()) : escapeHtml(text.text()));
    }
  }

  const html::Document& page_;
  const PageContent& content_;
  AttributeRewriter* rewriter_;
  std::string out_;
  std::vector<std::string> closers_;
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
    std::string classes;
    for (char c : at.attribute("class").value_or("")) {
      if (c != kMarker) classes += c;
    }
    frame.opening = "<" + tag + (classes.empty() ? "" : " class=\"" + escapeHtml(classes) + "\"") +
                    ">" + frame.opening;
    frame.closing += "</" + tag + ">";
  }
  return frame;
}

std::string contentBytes(const html::Document& page, const PageContent& content,
                         AttributeRewriter* rewriter) {
  if (!content.root.valid()) return {};
  Writer writer(page, content, rewriter);
  html::walk(
      content.root, [&](html::Node node) { return writer.enter(node); },
      [&](html::Node node) { writer.leave(node); });
  return writer.take();
}

std::string escapeHtml(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace pagequilt::book
