// The tests' own reading of HTML, through the Gumbo parser directly, so that
// what book mode writes is judged by a parser that is not the tool's: elements
// by tag, class or attribute, their text with white space collapsed, links,
// ids, the page sections of a merged document, and a strict check of a
// section's raw bytes that every element it opens it also closes.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct GumboInternalNode;
struct GumboInternalOutput;

namespace pagequilt::test {

// An element of a parsed document; valid while its HtmlDocument lives.
using Element = const GumboInternalNode*;
using ElementMatch = std::function<bool(Element)>;

class HtmlDocument {
 public:
  explicit HtmlDocument(std::string html);
  // The file's bytes, parsed ("<missing>" when it cannot be read).
  static HtmlDocument fromFile(const std::string& path);
  ~HtmlDocument();
  HtmlDocument(const HtmlDocument&) = delete;
  HtmlDocument& operator=(const HtmlDocument&) = delete;

  // The bytes the document was parsed from.
  const std::string& bytes() const { return html_; }
  Element html() const;
  Element head() const;
  Element body() const;

 private:
  std::string html_;
  GumboInternalOutput* output_;
};

// The tag name in lower case; an unknown tag by its own name.
std::string tagName(Element element);
std::optional<std::string> attribute(Element element, std::string_view name);
bool hasClass(Element element, std::string_view name);
bool isHeading(Element element);  // h1 to h6
// Where the element's start tag begins in the document's bytes, or nothing for
// an element the parser made up (an implied <tbody>, say).
std::optional<size_t> startOffset(Element element);

std::vector<Element> childElements(Element parent);
// The elements below root (root not included) that match, in document order.
// The subtree of an element that `skip` matches is left out, the element too.
std::vector<Element> elementsWhere(Element root, const ElementMatch& match,
                                   const ElementMatch& skip = nullptr);
std::vector<Element> elementsByTag(Element root, std::string_view tag);
std::vector<Element> elementsByClass(Element root, std::string_view name);
// Elements whose attribute has the value; any value when value is nothing.
std::vector<Element> elementsByAttribute(Element root, std::string_view name,
                                         std::optional<std::string_view> value = std::nullopt);
// Whether the element is ancestor or below it.
bool isWithin(Element element, Element ancestor);

// The text below the element, entities decoded, runs of white space made one
// blank, trimmed.
std::string textOf(Element element);
// The texts of the headings and of the <pre> elements below root, in order.
std::vector<std::string> headingTexts(Element root, const ElementMatch& skip = nullptr);
std::vector<std::string> preTexts(Element root, const ElementMatch& skip = nullptr);

struct Link {
  Element element = nullptr;
  std::optional<std::string> href;
  std::string rel;
  std::string accesskey;
  std::string title;
  std::string text;
  // The alt text of a picture that is the link's only content, else empty.
  std::string pictureAlt;
};
// Every <a> below root, in order.
std::vector<Link> links(Element root, const ElementMatch& skip = nullptr);
// Every <link> of the document's head, with href and rel.
std::vector<Link> headLinks(const HtmlDocument& document);

// Every id and every <a name> in the document, in order, repeats included.
std::vector<std::string> ids(const HtmlDocument& document);

// A <section class="pagequilt-page"> of a merged document.
struct PageSection {
  Element element = nullptr;
  std::string id;
  std::string source;  // data-source
  size_t offset = 0;   // of its start tag in the document's bytes
};
std::vector<PageSection> pageSections(const HtmlDocument& document);

// Reads the raw bytes from the start tag at `start` up to the end tag that
// closes it, with a stack of open elements: every end tag must close the
// element on top, and the stack must be empty exactly at that end tag. Void
// elements, self-closing tags inside <svg>/<math>, comments, and the raw
// text of script, style, textarea and title are read as HTML reads them;
// end tags that HTML would imply are not, so an omitted </p> is a fault.
// Empty when balanced, else what broke and where.
std::string seamBalanceError(std::string_view html, size_t start);

}  // namespace pagequilt::test
