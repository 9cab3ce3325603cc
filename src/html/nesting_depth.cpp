#include "html/nesting_depth.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "html/markup.h"

namespace pagequilt::html {
namespace {

using Names = std::initializer_list<std::string_view>;

bool isOneOf(std::string_view name, Names names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

const Names kVoid = {"area",   "base",     "br",      "col",   "embed",  "hr",    "img",
                     "input",  "link",     "meta",    "param", "source", "track", "wbr",
                     "keygen", "basefont", "bgsound", "frame", "image"};
// Start tags after which the tokenizer reads text up to the element's end tag.
const Names kTextElements = {"title",   "textarea", "style",  "xmp",      "iframe",
                             "noembed", "noframes", "script", "plaintext"};
const Names kFormatting = {"a",    "b", "big",   "code",   "em",     "font", "i",
                           "nobr", "s", "small", "strike", "strong", "tt",   "u"};
const Names kSpecial = {
    "address",    "applet",   "area",   "article", "aside",     "base",     "basefont", "bgsound",
    "blockquote", "body",     "br",     "button",  "caption",   "center",   "col",      "colgroup",
    "dd",         "details",  "dir",    "div",     "dl",        "dt",       "embed",    "fieldset",
    "figcaption", "figure",   "footer", "form",    "frame",     "frameset", "h1",       "h2",
    "h3",         "h4",       "h5",     "h6",      "head",      "header",   "hgroup",   "hr",
    "html",       "iframe",   "img",    "input",   "keygen",    "li",       "link",     "listing",
    "main",       "marquee",  "menu",   "meta",    "nav",       "noembed",  "noframes", "noscript",
    "object",     "ol",       "p",      "param",   "plaintext", "pre",      "script",   "search",
    "section",    "select",   "source", "style",   "summary",   "table",    "tbody",    "td",
    "template",   "textarea", "tfoot",  "th",      "thead",     "title",    "tr",       "track",
    "ul",         "wbr",      "xmp"};
const Names kScopeBoundaries = {"applet", "caption", "html",   "table",   "td",
                                "th",     "marquee", "object", "template"};
const Names kClosesParagraph = {
    "address", "article", "aside",    "blockquote", "center", "details", "dialog",  "dir",
    "div",     "dl",      "fieldset", "figcaption", "figure", "footer",  "header",  "hgroup",
    "main",    "menu",    "nav",      "ol",         "p",      "search",  "section", "summary",
    "ul",      "h1",      "h2",       "h3",         "h4",     "h5",      "h6",      "pre",
    "listing", "form",    "xmp",      "plaintext",  "hr"};
// End tags that close their element when it is in scope, whatever lies above it.
const Names kScopedEndTags = {
    "address", "article", "aside", "blockquote", "button",     "center", "details", "dialog",
    "dir",     "div",     "dl",    "fieldset",   "figcaption", "figure", "footer",  "header",
    "hgroup",  "listing", "main",  "menu",       "nav",        "ol",     "pre",     "search",
    "section", "summary", "ul",    "applet",     "marquee",    "object", "dd",      "dt"};
const Names kHeadElements = {"html",     "head",  "base",     "basefont", "bgsound",
                             "link",     "meta",  "noframes", "script",   "style",
                             "template", "title", "noscript"};
const Names kImpliedEnd = {"dd", "dt", "li", "optgroup", "option", "p", "rb", "rp", "rt", "rtc"};
// Further HTML elements the parser knows by kind, not by the text of their tag.
const Names kKnownInline = {
    "span",  "ruby",  "rb",   "rp",  "rt",  "rtc",    "option",   "optgroup", "label",
    "abbr",  "sub",   "sup",  "var", "kbd", "samp",   "cite",     "q",        "dfn",
    "data",  "time",  "mark", "bdi", "bdo", "output", "progress", "meter",    "canvas",
    "video", "audio", "map",  "del", "ins", "dialog", "noscript"};
const Names kHeadings = {"h1", "h2", "h3", "h4", "h5", "h6"};
// Start tags that end SVG or MathML content and are read as HTML again.
const Names kBreakout = {
    "b",      "big",  "blockquote", "body",  "br",   "center", "code",    "dd",   "div",
    "dl",     "dt",   "em",         "embed", "h1",   "h2",     "h3",      "h4",   "h5",
    "h6",     "head", "hr",         "i",     "img",  "li",     "listing", "menu", "meta",
    "nobr",   "ol",   "p",          "pre",   "ruby", "s",      "small",   "span", "strong",
    "strike", "sub",  "sup",        "table", "tt",   "u",      "ul",      "var"};
const Names kTableParts = {"caption", "colgroup", "col", "tbody", "thead",
                           "tfoot",   "tr",       "td",  "th"};
// Table parts that close a <select> inside a table.
const Names kSelectTableParts = {"caption", "table", "tbody", "tfoot", "thead", "tr", "td", "th"};
const Names kMarkers = {"td", "th", "caption", "applet", "object", "marquee", "template"};

enum class Ns { kHtml, kSvg, kMath };

struct Entry {
  Entry(std::string name, Ns ns = Ns::kHtml) : name(std::move(name)), ns(ns) {}

  std::string name;
  Ns ns = Ns::kHtml;
  bool htmlPoint = false;  // SVG or MathML whose start tags are read as HTML
  std::string key;         // formatting elements: name and attributes
  bool soft = false;
  std::size_t frame = 0;  // the formatting list's marker it came after
};

std::string formattingKey(const Markup& tag) {
  std::string key = tag.name;
  for (const auto& [name, value] : tag.attributes) key += " " + name + "=" + value;
  return key;
}

bool isTextPoint(const Entry& e) {
  return e.ns == Ns::kMath && isOneOf(e.name, {"mi", "mo", "mn", "ms", "mtext"});
}

bool isForeignBoundary(const Entry& e) {
  return e.htmlPoint || isTextPoint(e) || (e.ns == Ns::kMath && e.name == "annotation-xml");
}

}  // namespace

namespace {

// The stack of elements that may be open. An entry marked soft may already be
// closed in the parser's tree: it counts toward the depth and stops searches
// as any element does, but no end tag or closing start tag takes it as the
// element it closes, since closing what the parser has no longer could pop
// more than the parser pops.
class DepthModel {
 public:
  DepthModel(std::string_view text, std::size_t limit) : text_(text), limit_(limit) {}

  std::size_t run() {
    std::size_t at = 0;
    while (at < text_.size()) {
      const std::size_t lt = text_.find('<', at);
      if (lt == std::string_view::npos) break;
      if (text_.substr(at, lt - at).find_first_not_of(" \t\n\r\f") != std::string_view::npos) {
        leaveHead();
      }
      if (uncertain_ && text_.substr(lt, 9) == "<![CDATA[") return kUnmeasurable;
      const Markup markup = readMarkup(text_, lt, foreignCurrent());
      const bool garbled = lt == garbledAt_;
      at = markup.end;
      if (markup.kind == MarkupKind::kStartTag)
        at = garbled ? garbledStartTag(markup) : startTag(markup);
      if (markup.kind == MarkupKind::kEndTag)
        garbled ? garbledEndTag(markup.name) : endTag(markup.name);
      if (text_.substr(lt, 3) == "</>") garbledAt_ = markup.end;
      if (refused_) return kUnmeasurable;
      if (deepest_ > limit_) return deepest_;
    }
    return deepest_;
  }

 private:
  // --- the stack ---------------------------------------------------------

  void note(std::size_t extra = 0) {
    deepest_ = std::max(deepest_, open_.size() + pending_ + slack_ + extra);
  }

  void push(Entry entry) {
    const bool marker = entry.ns == Ns::kHtml && isOneOf(entry.name, kMarkers);
    entry.frame = frames_.size() - 1;
    open_.push_back(std::move(entry));
    if (marker) frames_.emplace_back();
    note();
  }

  // Closes the top entry when it is one of `names` and the parser's current
  // node: a formatting element closed before may have been rebuilt above it,
  // and then the entry only turns soft.
  void closeCurrent(Names names) {
    if (open_.empty() || open_.back().ns != Ns::kHtml || open_.back().soft) return;
    if (!isOneOf(open_.back().name, names)) return;
    if (frames_.back().empty()) {
      popTo(open_.size() - 1);
    } else {
      open_.back().soft = true;
    }
  }

  bool foreignOpen() const {
    return std::any_of(open_.begin(), open_.end(),
                       [](const Entry& e) { return e.ns != Ns::kHtml; });
  }

  bool foreignCurrent() const { return !open_.empty() && open_.back().ns != Ns::kHtml; }

  bool isHtml(std::size_t i, std::string_view name) const {
    return i < open_.size() && open_[i].ns == Ns::kHtml && open_[i].name == name && !open_[i].soft;
  }

  // Pops the entries from the top down to `index`; `closed` is the index of
  // the element the token names, which leaves the formatting list with it.
  void popTo(std::size_t index, std::size_t closed = std::string::npos) {
    while (open_.size() > index) {
      Entry entry = std::move(open_.back());
      open_.pop_back();
      if (entry.ns != Ns::kHtml) continue;
      if (isOneOf(entry.name, kFormatting) && open_.size() != closed) {
        addPending(entry.key, entry.frame);
      }
    }
  }

  // A formatting element popped with others stays in the list the parser
  // rebuilds elements from; up to three alike count.
  // It keeps its place in the list, after the marker it came after.
  void addPending(const std::string& key, std::size_t frame) {
    if (foreignOpen()) uncertain_ = true;  // a rebuilt element would change the namespace
    if (++frames_[std::min(frame, frames_.size() - 1)][key] <= 3) ++pending_;
    note();
  }

  void dropFrame() {
    for (const auto& [key, count] : frames_.back()) pending_ -= std::min<std::size_t>(count, 3);
    frames_.pop_back();
    if (frames_.empty()) frames_.emplace_back();
  }

  // The topmost entry that a search for `name` may close, if it is in the
  // scope that ends at the boundaries `extra` adds to the usual ones.
  // Where an entry on the way may be closed already (soft), the parser may
  // find the element or not: nothing is closed then, and every candidate
  // turns soft, so that none is left for a later end tag to close by mistake.
  std::size_t inScope(Names names, Names extra, bool tableScope = false) {
    bool unsure = false;
    for (std::size_t i = open_.size(); i-- > 0;) {
      Entry& e = open_[i];
      if (e.ns == Ns::kHtml && isOneOf(e.name, names)) {
        if (!e.soft && !unsure) return i;
        e.soft = unsure = true;
        continue;
      }
      const bool html = e.ns == Ns::kHtml;
      const bool boundary =
          tableScope ? html && isOneOf(e.name, {"html", "table", "template"})
                     : (html && (isOneOf(e.name, kScopeBoundaries) || isOneOf(e.name, extra))) ||
                           isForeignBoundary(e);
      if (boundary && !e.soft) return std::string::npos;
      unsure = unsure || (boundary && e.soft);
    }
    return std::string::npos;
  }

  std::string_view text_;
  std::size_t limit_;
  std::vector<Entry> open_;
  std::vector<std::map<std::string, std::size_t>> frames_ = {{}};
  std::size_t pending_ = 0;
  std::size_t slack_ = 0;
  std::size_t deepest_ = 0;
  bool uncertain_ = false;
  bool refused_ = false;
  bool frameset_ = false;
  bool templateColumns_ = false;
  bool inHead_ = true;
  std::size_t garbledAt_ = std::string::npos;  // where a tag right after "</>" starts
  bool formOpen_ = false;                      // the parser's form pointer may be set

  // --- start tags --------------------------------------------------------

  // The parser at hand takes a "</>" into the text it keeps for the tag that
  // follows, and then matches that tag's name wrongly against end tags in
  // SVG and MathML: the element stays open there, and the end tag closes
  // nothing or something else.
  std::size_t garbledStartTag(const Markup& tag) {
    const std::size_t size = open_.size();
    const std::size_t next = startTag(tag);
    if (open_.size() > size) {
      Entry& e = open_.back();
      const bool known = isOneOf(e.name, kSpecial) || isOneOf(e.name, kFormatting) ||
                         isOneOf(e.name, kKnownInline);
      if (e.ns != Ns::kHtml || !known) e.soft = true;  // known HTML names match by kind
    }
    return next;
  }

  void garbledEndTag(const std::string& name) {
    for (Entry& e : open_) e.soft = e.soft || (e.name == name && e.ns != Ns::kHtml);
    uncertain_ = uncertain_ || foreignOpen();
    if (!isOneOf(name, kSpecial) && !isOneOf(name, kFormatting) && !isOneOf(name, kKnownInline)) {
      for (Entry& e : open_) e.soft = e.soft || e.name == name;
      return;
    }
    htmlEndTagOutsideForeign(name);
  }

  // Returns where reading goes on: past the tag, or past the text of an
  // element whose content the tokenizer reads as text.
  std::size_t startTag(const Markup& tag) {
    if (!readsAsHtml(tag)) {
      const bool breakout =
          isOneOf(tag.name, kBreakout) ||
          (tag.name == "font" &&
           (tag.attribute("color") || tag.attribute("face") || tag.attribute("size")));
      if (!breakout) {
        pushForeign(tag);
        return tag.end;
      }
      while (foreignCurrent() && !open_.back().htmlPoint && !isTextPoint(open_.back())) {
        popTo(open_.size() - 1);
      }
    }
    return htmlStartTag(tag);
  }

  bool readsAsHtml(const Markup& tag) const {
    if (!foreignCurrent()) return true;
    const Entry& current = open_.back();
    if (current.htmlPoint) return true;
    if (isTextPoint(current)) return tag.name != "mglyph" && tag.name != "malignmark";
    return current.ns == Ns::kMath && current.name == "annotation-xml" && tag.name == "svg";
  }

  void pushForeign(const Markup& tag) {
    Entry entry{tag.name, open_.back().ns};
    if (tag.name == "svg" && entry.ns != Ns::kMath) entry.ns = Ns::kSvg;
    entry.htmlPoint = entry.ns == Ns::kSvg ? isOneOf(tag.name, {"foreignobject", "desc", "title"})
                                           : tag.name == "annotation-xml" && htmlEncoding(tag);
    if (tag.selfClosing) {
      note(1);
    } else {
      push(std::move(entry));
    }
  }

  static bool htmlEncoding(const Markup& tag) {
    const std::string* encoding = tag.attribute("encoding");
    if (encoding == nullptr) return false;
    std::string lowered;
    for (char c : *encoding) lowered += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return lowered == "text/html" || lowered == "application/xhtml+xml";
  }

  // Text or an element of the body ends the <head>, and with it a
  // <noscript> in the head, unless a <template> holds them.
  void leaveHead() {
    if (!hasEntry("template")) inHead_ = false;
  }

  std::size_t htmlStartTag(const Markup& tag) {
    const std::string& name = tag.name;
    if (!isOneOf(name, kHeadElements)) leaveHead();
    if (isOneOf(name, {"html", "head", "body"})) return tag.end;
    if (const std::size_t select = selectInScope(); select != std::string::npos) {
      return selectStartTag(tag, select);
    }
    if (name == "noscript" && inHead_) {
      push({name});
      open_.back().soft = true;  // any element but a few closes it
      return tag.end;
    }
    if (isOneOf(name, kTextElements)) return textElement(tag);
    if (name == "svg" || name == "math") {
      if (frameset_ || templateColumns_) uncertain_ = true;  // the parser may ignore it
      if (tag.selfClosing) {
        note(1);
      } else {
        push({name, name == "svg" ? Ns::kSvg : Ns::kMath});
      }
      return tag.end;
    }
    if (name == "table" || isOneOf(name, kTableParts)) {
      tableTag(tag);
    } else {
      bodyStartTag(tag);
    }
    return tag.end;
  }

  // Raw text, RCDATA, script data and plaintext.
  std::size_t textElement(const Markup& tag) {
    if (uncertain_ || templateColumns_ || (frameset_ && tag.name != "noframes")) {
      refused_ = true;  // the parser may read what follows as markup or as text
      return tag.end;
    }
    if (tag.name == "xmp" || tag.name == "plaintext") closeParagraph();
    note(1);
    if (tag.name == "plaintext") return text_.size();
    const std::size_t close =
        tag.name == "script" ? scriptDataEnd(text_, tag.end) : rawTextEnd(text_, tag.end, tag.name);
    // The end tag closes the element that is not on the stack here; it
    // must not close another of its name.
    return close == text_.size() ? close : readMarkup(text_, close, false).end;
  }

  // The <select> whose content is being read, if any: the parser then drops
  // all but a few start tags.
  std::size_t selectInScope() const {
    for (std::size_t i = open_.size(); i-- > 0;) {
      const Entry& e = open_[i];
      if (e.ns != Ns::kHtml || e.soft) return std::string::npos;
      if (e.name == "select") return i;
      if (e.name != "option" && e.name != "optgroup") return std::string::npos;
    }
    return std::string::npos;
  }

  bool tableBelow(std::size_t index) const {
    for (std::size_t i = index; i-- > 0;) {
      const Entry& e = open_[i];
      if (e.ns != Ns::kHtml) return false;
      if (e.name == "template") return false;
      if (e.name == "table" || isOneOf(e.name, kTableParts)) return true;
    }
    return false;
  }

  std::size_t selectStartTag(const Markup& tag, std::size_t select) {
    const std::string& name = tag.name;
    if (name == "option" || name == "optgroup") {
      if (isHtml(open_.size() - 1, "option")) popTo(open_.size() - 1);
      if (name == "optgroup" && isHtml(open_.size() - 1, "optgroup")) popTo(open_.size() - 1);
      push({name});
      return tag.end;
    }
    if (name == "script") return textElement(tag);
    if (name == "template") {
      push({name});
      return tag.end;
    }
    const bool closes = isOneOf(name, {"select", "input", "keygen", "textarea"}) ||
                        (isOneOf(name, kSelectTableParts) && tableBelow(select));
    if (!closes) return tag.end;  // dropped, raw-text elements too
    popTo(select);
    resetMode();
    if (name == "select") return tag.end;
    return htmlStartTag(tag);
  }

  void closeParagraph() {
    const std::size_t p = inScope({"p"}, {"button"});
    if (p != std::string::npos) popTo(p);
  }

  // Closes the topmost entry of `names` when only entries that the parser
  // closes with it stand above it, as <li> closes an open <li>.
  void closeListItem(Names names) {
    bool unsure = false;
    for (std::size_t i = open_.size(); i-- > 0;) {
      Entry& e = open_[i];
      if (e.ns == Ns::kHtml && isOneOf(e.name, names)) {
        if (!e.soft && !unsure) return popTo(i);
        e.soft = unsure = true;
        continue;
      }
      if (e.soft) {
        unsure = true;
        continue;
      }
      const bool html = e.ns == Ns::kHtml;
      const bool special = html ? isOneOf(e.name, kSpecial) : isForeignBoundary(e);
      if (special && !(html && isOneOf(e.name, {"address", "div", "p"}))) return;
    }
  }

  void bodyStartTag(const Markup& tag) {
    const std::string& name = tag.name;
    if (name == "frameset") frameset_ = true;
    if (name == "li") closeListItem({"li"});
    if (name == "dd" || name == "dt") closeListItem({"dd", "dt"});
    if (name == "form" && (formOpen_ || tableMode() == "table")) {
      // Dropped, or in a table put in and closed at once: no <p> closes.
      push({name});
      open_.back().soft = true;
      return;
    }
    if (name == "form" && !hasEntry("template")) formOpen_ = true;
    if (isOneOf(name, kClosesParagraph) || isOneOf(name, {"li", "dd", "dt"})) closeParagraph();
    if (isOneOf(name, kHeadings)) closeCurrent(kHeadings);
    if (name == "button") {
      if (const std::size_t b = inScope({"button"}, {}); b != std::string::npos) popTo(b);
    }
    if (name == "option" || name == "optgroup") closeCurrent({"option"});
    if (isOneOf(name, {"rb", "rp", "rt", "rtc"}) && inScope({"ruby"}, {}) != std::string::npos) {
      closeImplied(name == "rp" || name == "rt" ? "rtc" : "");
    }
    if (name == "a" || name == "nobr") softenFormatting(name);
    if (isOneOf(name, kVoid)) {
      note(1);
      return;
    }
    Entry entry{name};
    if (isOneOf(name, kFormatting)) entry.key = formattingKey(tag);
    push(std::move(entry));
    if (name == "frameset") open_.back().soft = true;  // dropped once the body has begun
  }

  // Whether <table> closes an open <p> depends on the page's doctype, which
  // is not followed here.
  void softenParagraph() {
    if (const std::size_t p = inScope({"p"}, {"button"}); p != std::string::npos) {
      open_[p].soft = true;
    }
  }

  // The elements whose end tags the parser implies, from the top down. With
  // a formatting element that may have been rebuilt on top, they may stay
  // open instead, so they only turn soft.
  void closeImplied(std::string_view except) {
    const bool exact = frames_.back().empty();
    for (std::size_t i = open_.size(); i-- > 0;) {
      Entry& e = open_[i];
      if (e.ns != Ns::kHtml || e.name == except || !isOneOf(e.name, kImpliedEnd)) return;
      if (exact) {
        popTo(i);
      } else {
        e.soft = true;
      }
    }
  }

  bool hasEntry(std::string_view name) const {
    return std::any_of(open_.begin(), open_.end(),
                       [&](const Entry& e) { return e.ns == Ns::kHtml && e.name == name; });
  }

  // A second <a> or <nobr> makes the parser rearrange and close the first
  // one; where that leaves the first is not followed here, so it stays soft.
  void softenFormatting(const std::string& name) {
    for (Entry& e : open_) {
      if (e.ns == Ns::kHtml && e.name == name && !e.soft) {
        e.soft = true;
        if (foreignOpen()) uncertain_ = true;
      }
    }
  }

  // Tables, their parts, and the elements the parser adds for parts written
  // without their containers (a <td> right in a <table> gets a <tbody> and a <tr>).
  void tableTag(const Markup& tag) {
    const std::string& name = tag.name;
    for (int round = 0; round < 4; ++round) {
      const std::string mode = tableMode();
      if (mode.empty() || mode == "template") {
        if (mode == "template" && (name == "col" || name == "colgroup")) templateColumns_ = true;
        if (name == "table") softenParagraph();
        // In a template the parser may read the part in a table's mode and
        // add a <tbody> and a <tr> around it.
        if (mode == "template" && name != "table") slack_ += 2;
        if (name == "table") {
          push({name});
        } else if (mode == "template" && name == "col") {
          note(1);
        } else if (mode == "template") {
          push({name});
          open_.back().soft = true;  // the parser may have dropped it
        }
        return;
      }
      if (!tableStep(name, mode)) return;
    }
  }

  // The innermost table context: the name of its entry, "template", or none.
  std::string tableMode() const {
    for (std::size_t i = open_.size(); i-- > 0;) {
      const Entry& e = open_[i];
      if (e.ns != Ns::kHtml || e.soft) continue;
      if (e.name == "template") return e.name;
      if (e.name == "table" || isOneOf(e.name, kTableParts)) return e.name;
    }
    return "";
  }

  void popToLast(Names names) {
    for (std::size_t i = open_.size(); i-- > 0;) {
      if (open_[i].ns == Ns::kHtml && isOneOf(open_[i].name, names)) {
        popTo(i + 1);
        return;
      }
    }
  }

  void popLast(Names names) {
    for (std::size_t i = open_.size(); i-- > 0;) {
      if (open_[i].ns == Ns::kHtml && isOneOf(open_[i].name, names)) {
        popTo(i);
        return;
      }
    }
  }

  // One step of the table rules; true when the tag is to be read again.
  bool tableStep(const std::string& name, const std::string& mode) {
    if (mode == "td" || mode == "th" || mode == "caption") {
      if (name == "table") return push({name}), false;
      if (mode == "caption") {
        popLast({"caption"});
      } else {
        popLast({"td", "th"});
      }
      dropFrame();
      return true;
    }
    if (mode == "colgroup") {
      if (name == "col") return note(1), false;
      popLast({"colgroup"});
      return true;
    }
    if (mode == "tr") {
      popToLast({"tr", "template", "html"});
      if (name == "td" || name == "th") return push({name}), false;
      popLast({"tr"});
      return true;
    }
    if (isOneOf(mode, {"tbody", "thead", "tfoot"})) {
      popToLast({"tbody", "thead", "tfoot", "template", "html"});
      if (name == "tr") return push({name}), false;
      if (name == "td" || name == "th") return push({"tr"}), true;
      popLast({"tbody", "thead", "tfoot"});
      return true;
    }
    popToLast({"table", "template", "html"});  // in a table
    if (name == "table") return popLast({"table"}), true;
    if (name == "col") return push({"colgroup"}), true;
    if (name == "td" || name == "th" || name == "tr") return push({"tbody"}), true;
    push({name});
    return false;
  }

  // --- end tags ----------------------------------------------------------

  void endTag(const std::string& name) {
    // In SVG or MathML an end tag closes the nearest foreign element of its
    // name; at the first HTML element the HTML rules take over.
    for (std::size_t i = open_.size(); i-- > 0 && open_[i].ns != Ns::kHtml;) {
      if (open_[i].name == name && !open_[i].soft) return popTo(i);
      if (i == 0 || open_[i - 1].ns == Ns::kHtml) break;
    }
    htmlEndTagOutsideForeign(name);
  }

  void htmlEndTagOutsideForeign(const std::string& name) {
    if (const std::size_t select = selectInScope(); select != std::string::npos) {
      return selectEndTag(name, select);
    }
    htmlEndTag(name);
  }

  void selectEndTag(const std::string& name, std::size_t select) {
    if (name == "select") {
      popTo(select);
      resetMode();
    } else if (name == "template") {
      htmlEndTag(name);
    } else if ((name == "option" || name == "optgroup") && isHtml(open_.size() - 1, name)) {
      popTo(open_.size() - 1);
    } else if (isOneOf(name, kSelectTableParts) && tableBelow(select) &&
               inScope({name}, {}, true) != std::string::npos) {
      popTo(select);
      resetMode();
      uncertain_ = true;
      htmlEndTag(name);
    }
  }

  // After a <select>, a <template> or a table part closes, the parser picks
  // its mode from the open elements by name, and it may take an SVG or
  // MathML element named like an HTML one (html, head) for it and add a
  // <body> inside; the depth keeps a level for that.
  void resetMode() {
    if (!foreignOpen()) return;
    ++slack_;
    uncertain_ = true;
    note();
  }

  // Closing a cell, a caption, an object or a template also empties the
  // formatting list back to the marker that element put in; popped with
  // other elements, the marker stays.
  void closeMarker(std::size_t index) {
    if (index == std::string::npos) return;
    popClosing(index);
    dropFrame();
  }

  void popClosing(std::size_t index) {
    if (index == std::string::npos) return;
    const bool foreignAbove =
        std::any_of(open_.begin() + static_cast<std::ptrdiff_t>(index), open_.end(),
                    [](const Entry& e) { return e.ns != Ns::kHtml; });
    if (foreignAbove && softBelow(open_.size())) uncertain_ = true;
    popTo(index, index);
  }

  bool softBelow(std::size_t end) const {
    return std::any_of(open_.begin(), open_.begin() + static_cast<std::ptrdiff_t>(end),
                       [](const Entry& e) { return e.soft; });
  }

  void htmlEndTag(const std::string& name) {
    if (isOneOf(name, {"html", "head", "body", "br"})) leaveHead();
    if (isOneOf(name, {"html", "head", "body"})) return;
    if (name == "br") return note(1);  // read as <br>
    if (name == "p" && inScope({"p"}, {"button"}) == std::string::npos) return note(1);
    if (name == "p") return popClosing(inScope({"p"}, {"button"}));
    if (name == "li") return popClosing(inScope({"li"}, {"ol", "ul"}));
    if (isOneOf(name, kHeadings)) return popClosing(inScope(kHeadings, {}));
    if (name == "form") return removeForm();
    if (name == "template") {
      closeMarker(inScope({"template"}, {}, true));
      return resetMode();
    }
    if (name == "table" || isOneOf(name, kTableParts)) {
      if (name == "colgroup") return closeCurrent({"colgroup"});
      const std::size_t found = inScope({name}, {}, true);
      if (isOneOf(name, kMarkers)) {
        closeMarker(found);
      } else {
        popClosing(found);
      }
      return resetMode();
    }
    if (isOneOf(name, kFormatting)) return formattingEndTag(name);
    if (isOneOf(name, {"applet", "marquee", "object"})) return closeMarker(inScope({name}, {}));
    if (isOneOf(name, kScopedEndTags)) return popClosing(inScope({name}, {}));
    anyOtherEndTag(name);
  }

  void removeForm() {
    if (!hasEntry("template")) formOpen_ = false;
    const std::size_t form = inScope({"form"}, {});
    // The parser may take the form out of the stack alone or with what is
    // open inside it; either way that stays nested as deep in the tree.
    for (std::size_t i = form; i < open_.size(); ++i) open_[i].soft = true;
  }

  void anyOtherEndTag(const std::string& name) {
    bool unsure = false;
    for (std::size_t i = open_.size(); i-- > 0;) {
      Entry& e = open_[i];
      const bool html = e.ns == Ns::kHtml;
      if (html && e.name == name) {
        if (!e.soft && !unsure) return popClosing(i);
        e.soft = unsure = true;
        continue;
      }
      const bool special = html ? isOneOf(e.name, kSpecial) : isForeignBoundary(e);
      if (special && !e.soft) return;
      unsure = unsure || e.soft;
    }
  }

  // The parser's adoption agency: with a block element inside the formatting
  // element it moves nodes about and may nest them one level deeper; here
  // the element only turns soft and the depth gets a level to spare.
  void formattingEndTag(const std::string& name) {
    const std::size_t found = inScope({name}, {});
    // A formatting element closed before may have been rebuilt in the
    // parser's tree and stay an ancestor of what follows: it stays counted.
    if (found == std::string::npos) return anyOtherEndTag(name);
    for (std::size_t i = found + 1; i < open_.size(); ++i) {
      const Entry& e = open_[i];
      if (e.ns == Ns::kHtml ? isOneOf(e.name, kSpecial) : isForeignBoundary(e)) {
        open_[found].soft = true;
        ++slack_;
        note();
        if (foreignOpen()) uncertain_ = true;
        return;
      }
    }
    popClosing(found);
  }
};

}  // namespace

std::size_t estimateNestingDepth(std::string_view source, std::size_t limit) {
  return DepthModel(source, limit).run();
}

}  // namespace pagequilt::html
