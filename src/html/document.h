// An HTML page parsed as browsers parse it (HTML5 tree construction), kept as
// a read-only tree whose elements and text know where they stand in the
// original bytes, so that callers can copy those bytes instead of writing the
// tree out anew. The parser behind it is not visible to callers.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pagequilt::html {

// A piece of the original text, as offsets; empty when the parser supplied the
// piece itself (an implied end tag, a <tbody> the page never wrote).
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool empty() const { return begin == end; }
};

// The namespace a foreign element's attribute is in ("xlink:href", "xml:lang").
enum class AttributeNamespace { kNone, kXlink, kXml, kXmlns };

// The namespace an element is in.
enum class ElementNamespace { kHtml, kSvg, kMathMl };

struct Attribute {
  std::string_view name;   // lower case (SVG's own attributes as SVG spells them)
  std::string_view value;  // entities decoded
  Span nameSpan;           // as written
  Span valueSpan;          // as written, quotes included; empty when the attribute has no value
  AttributeNamespace ns = AttributeNamespace::kNone;
};

class ParserMemory;

// A view of one node of a Document; valid while the Document lives.
class Node {
 public:
  Node() = default;

  bool valid() const { return node_ != nullptr; }
  bool isElement() const;
  bool isText() const;  // text, white space or CDATA
  bool isComment() const;

  // Elements: the lower-case tag name, also for tags the parser does not know.
  std::string tagName() const;
  bool is(std::string_view tagName) const;
  // Elements of the HTML namespace (not SVG or MathML).
  bool isHtml() const;
  bool isVoid() const;
  ElementNamespace elementNamespace() const;
  // The name as XML spells it: SVG's mixed-case names ("linearGradient"),
  // otherwise tagName().
  std::string xmlName() const;
  std::optional<std::string_view> attribute(std::string_view name) const;
  std::size_t attributeCount() const;
  Attribute attributeAt(std::size_t index) const;

  // The start tag and end tag as written; an end tag is empty when implied.
  Span startTag() const;
  Span endTag() const;
  // The start tag was written as an end tag ("</p>" or "</br>" alone).
  bool startTagIsEndTag() const;
  // The element was written "<x/>" in SVG or MathML, where that closes it.
  bool selfClosing() const;

  // Text and comments: the bytes as written, and the decoded text.
  Span sourceText() const;
  std::string_view text() const;

  std::size_t childCount() const;
  Node child(std::size_t index) const;
  Node parent() const;

  bool operator==(const Node& other) const { return node_ == other.node_; }
  const void* id() const { return node_; }

 private:
  friend class Document;
  explicit Node(const void* node, const char* source) : node_(node), source_(source) {}
  const void* node_ = nullptr;
  const char* source_ = nullptr;
};

class Document {
 public:
  ~Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  std::string_view source() const { return *source_; }
  Node root() const;  // the <html> element
  Node head() const;
  Node body() const;

  // The bytes of a span of the source.
  std::string_view bytes(Span span) const {
    return source().substr(span.begin, span.end - span.begin);
  }

 private:
  friend struct Parser;
  Document() = default;
  // Held by pointer: the parser's pieces point into these bytes, which must
  // not move when the Document does.
  std::unique_ptr<std::string> source_;
  std::unique_ptr<ParserMemory> memory_;  // owns every block of the tree
  void* output_ = nullptr;
};

// Pages nested deeper than this are refused: the tree construction rules make
// the parser's work grow with the square of the depth (10,000 levels take
// seconds, 100,000 would take hours), and no real page comes near it. The
// depth is measured before parsing (html/nesting_depth), where it may come
// out higher than the parser's, and once more on the tree, exactly.
inline constexpr std::size_t kMaxNestingDepth = 2000;

// A page larger than this is refused before it is parsed (a download is cut
// off at it), and the tree of one page may take no more than kMaxTreeBytes:
// what one page may cost the machine, its bytes and its tree, is bounded.
// Real manuals' largest pages are a few MB, their trees some 25 times that.
inline constexpr std::size_t kMaxPageBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMaxTreeBytes = std::size_t{1} << 30;

struct ParseFailure {
  std::string reason;
};

// Why a page over kMaxPageBytes is refused: "it is larger than 64 MiB, ...".
std::string tooLargeReason();

// Visits the nodes below `root` in document order without recursion, so
// that depth costs no stack: enter(node) returns whether to go into the
// node's children; leave(node) follows the children of a node entered.
template <typename Enter, typename Leave>
void walk(Node root, Enter enter, Leave leave) {
  std::vector<std::pair<Node, std::size_t>> stack;  // a node and its next child
  stack.emplace_back(root, 0);
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next == node.childCount()) {
      const Node done = node;
      stack.pop_back();
      if (!stack.empty()) leave(done);
      continue;
    }
    const Node child = node.child(next++);
    if (enter(child)) {
      stack.emplace_back(child, 0);
    }
  }
}

// walk() without a leave step.
template <typename Enter>
void walk(Node root, Enter enter) {
  walk(root, enter, [](Node) {});
}

// The text with runs of white space made one blank, none at either end.
std::string collapseWhitespace(std::string_view text);

// The decoded text below the node (comments left out), white space collapsed.
std::string collapsedText(Node node);

// Parses the page; the Document keeps its own copy of the bytes. However the
// page nests, neither parsing nor freeing the tree recurses on its depth. A
// page over kMaxPageBytes, one whose tree would pass treeBudget bytes, and
// one whose memory cannot be had is a failure, never a crash.
std::variant<Document, ParseFailure> parse(std::string source,
                                           std::size_t treeBudget = kMaxTreeBytes);

}  // namespace pagequilt::html
