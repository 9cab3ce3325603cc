#include "html/document.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/text.h"
#include "html/elements.h"
#include "html/nesting_depth.h"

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
  // The name as the tokenizer reads it: after "<" up to white space, "/" or
  // ">". The parser's own reading takes the bytes of an ignored "</>" before
  // a tag for part of the tag, which would make its name hold markup.
  std::string_view tag(element->original_tag.data == nullptr ? "" : element->original_tag.data,
                       element->original_tag.length);
  while (tag.starts_with("</>")) tag.remove_prefix(3);
  std::string lowered;
  for (std::size_t at = 1; at < tag.size(); ++at) {
    const char c = tag[at];
    if (isHtmlSpace(c) || c == '/' || c == '>') break;
    lowered += lowerAscii(c);
  }
  return lowered;
}

bool Node::is(std::string_view name) const {
  const GumboElement* element = elementOf(node_);
  if (element == nullptr) return false;
  if (element->tag != GUMBO_TAG_UNKNOWN) {
    // Asked of nearly every element for many names: most differ at once.
    const char* known = gumbo_normalized_tagname(element->tag);
    if (name.empty() || known[0] != name[0]) return name.empty() && known[0] == '\0';
    return name == known;
  }
  return tagName() == name;
}

bool Node::isHtml() const {
  const GumboElement* element = elementOf(node_);
  return element != nullptr && element->tag_namespace == GUMBO_NAMESPACE_HTML;
}

bool Node::isVoid() const {
  if (!isHtml()) return false;
  const std::string name = tagName();
  return isVoidElement(name);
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

// Every block the parser allocates belongs to the page's memory, freed with
// it in one go: the parser's own free recurses on the tree's depth and
// overflows the stack on a deep one.
[[noreturn]] void giveUp();

// Every block of one page's tree, freed with it; a block that would take
// the tree past its budget, or that malloc cannot give, ends the parse
// (parserGaveUp) instead of reaching Gumbo, which has no way to go on
// without it. The parser asks for millions of small blocks a book (nodes,
// strings, vectors as they grow): they come from chunks, by size class,
// and a freed one is taken again for the next of its size, which costs a
// few instructions where malloc and free cost a hundred.
class ParserMemory {
 public:
  explicit ParserMemory(std::size_t budget) : budget_(budget) {}
  ParserMemory(const ParserMemory&) = delete;
  ParserMemory& operator=(const ParserMemory&) = delete;
  ~ParserMemory() {
    for (Chunk* chunk = chunks_; chunk != nullptr;) {
      Chunk* next = chunk->next;
      std::free(chunk);
      chunk = next;
    }
    for (Large* block = large_.next; block != &large_;) {
      Large* next = block->next;
      std::free(block);
      block = next;
    }
  }

  static void* allocate(void* self, std::size_t size) {
    auto& memory = *static_cast<ParserMemory*>(self);
    const std::size_t left = memory.budget_ - std::min(memory.budget_, memory.used_);
    if (size > left) memory.fail();
    const std::size_t sizeClass = std::max<std::size_t>(1, (size + kGrain - 1) / kGrain);
    if (sizeClass * kGrain > left) memory.fail();
    void* payload =
        sizeClass <= kSmallClasses ? memory.takeSmall(sizeClass) : memory.takeLarge(sizeClass);
    memory.used_ += sizeClass * kGrain;
    return payload;
  }

  static void deallocate(void* self, void* pointer) {
    if (pointer == nullptr) return;
    auto& memory = *static_cast<ParserMemory*>(self);
    Header* header = static_cast<Header*>(pointer) - 1;
    const std::size_t sizeClass = header->sizeClass;
    memory.used_ -= sizeClass * kGrain;
    if (sizeClass <= kSmallClasses) {
      *static_cast<void**>(pointer) = memory.free_[sizeClass];
      memory.free_[sizeClass] = pointer;
      return;
    }
    Large* block = reinterpret_cast<Large*>(header) - 1;
    block->prev->next = block->next;
    block->next->prev = block->prev;
    std::free(block);
  }

  bool exhausted() const { return exhausted_; }

 private:
  static constexpr std::size_t kGrain = alignof(std::max_align_t);
#if defined(__SANITIZE_ADDRESS__)
  // Under AddressSanitizer every block is a malloc of its own, so that a
  // read past a block of the tree is caught, not lost inside a chunk.
  static constexpr std::size_t kSmallClasses = 0;
#else
  static constexpr std::size_t kSmallClasses = 32;  // blocks of up to 32 grains
#endif
  static constexpr std::size_t kChunkBytes = std::size_t{64} << 10;

  // Before every block, sized to keep the alignment malloc gives.
  struct alignas(std::max_align_t) Header {
    std::size_t sizeClass;
  };
  struct alignas(std::max_align_t) Chunk {
    Chunk* next;
  };
  struct alignas(std::max_align_t) Large {
    Large* prev;
    Large* next;
  };

  [[noreturn]] void fail() {
    exhausted_ = true;
    giveUp();
  }

  void* takeSmall(std::size_t sizeClass) {
    if (void* reused = free_[sizeClass]) {
      free_[sizeClass] = *static_cast<void**>(reused);
      return reused;
    }
    const std::size_t bytes = sizeof(Header) + sizeClass * kGrain;
    if (static_cast<std::size_t>(end_ - at_) < bytes) {
      auto* chunk = static_cast<Chunk*>(std::malloc(kChunkBytes));
      if (chunk == nullptr) fail();
      chunk->next = chunks_;
      chunks_ = chunk;
      at_ = reinterpret_cast<char*>(chunk + 1);
      end_ = reinterpret_cast<char*>(chunk) + kChunkBytes;
    }
    auto* header = reinterpret_cast<Header*>(at_);
    at_ += bytes;
    header->sizeClass = sizeClass;
    return header + 1;
  }

  void* takeLarge(std::size_t sizeClass) {
    auto* block =
        static_cast<Large*>(std::malloc(sizeof(Large) + sizeof(Header) + sizeClass * kGrain));
    if (block == nullptr) fail();
    block->prev = &large_;
    block->next = large_.next;
    large_.next->prev = block;
    large_.next = block;
    auto* header = reinterpret_cast<Header*>(block + 1);
    header->sizeClass = sizeClass;
    return header + 1;
  }

  std::size_t budget_;
  std::size_t used_ = 0;
  bool exhausted_ = false;
  std::array<void*, kSmallClasses + 1> free_{};  // by size class: freed blocks, linked
  Chunk* chunks_ = nullptr;
  char* at_ = nullptr;  // where the newest chunk's free bytes begin
  char* end_ = nullptr;
  Large large_{&large_, &large_};
};

Document::~Document() = default;
Document::Document(Document&& other) noexcept
    : source_(std::move(other.source_)),
      memory_(std::move(other.memory_)),
      output_(std::exchange(other.output_, nullptr)) {}

Document& Document::operator=(Document&& other) noexcept {
  if (this != &other) {
    source_ = std::move(other.source_);
    memory_ = std::move(other.memory_);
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

namespace {

// How deep the elements below the root nest, the body being the first level.
std::size_t treeDepth(const GumboNode* root) {
  std::size_t deepest = 0;
  std::vector<std::pair<const GumboNode*, std::size_t>> stack = {{root, 0}};
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, depth);
    const GumboVector* children = childrenOf(node);
    for (unsigned i = 0; children != nullptr && i < children->length; ++i) {
      const auto* child = static_cast<const GumboNode*>(children->data[i]);
      if (elementOf(child) != nullptr) stack.emplace_back(child, depth + 1);
    }
  }
  return deepest;
}

// The parser's work grows with the number of tags times the depth they
// reach, and every element it makes comes from a tag ("<"), a few implied
// around one, or a copy of a formatting element that a tag opened: a page
// with fewer "<" than this ends quickly however its elements nest (the
// exact depth is checked after parsing all the same). Most pages of real
// manuals are below it, and are spared the measure before parsing.
constexpr std::size_t kTagsThatMayKeepTheParserLong = 2000;

bool mayKeepTheParserLong(std::string_view source) {
  return static_cast<std::size_t>(std::count(source.begin(), source.end(), '<')) >=
         kTagsThatMayKeepTheParserLong;
}

ParseFailure tooDeep() {
  return {"its elements nest more than " + std::to_string(kMaxNestingDepth) + " levels deep"};
}

}  // namespace

namespace {

// Where a failed assertion inside the parser goes back to, while it parses.
thread_local std::jmp_buf* parserGaveUp = nullptr;

}  // namespace

// Only ever called while a page is parsed.
void giveUp() { std::longjmp(*parserGaveUp, 1); }

}  // namespace pagequilt::html

// Gumbo, as Debian builds it, checks its own state with assert() and some
// pages (a few hundred bytes of tangled tables, SVG and formatting) fail
// those checks: the process would abort on a page. The failed check comes
// here instead of glibc's handler, and while a page is parsed it ends that
// parse, whose memory all belongs to the page's ParserMemory. Elsewhere it
// does what glibc's does.
extern "C" void __assert_fail(const char* assertion, const char* file, unsigned int line,
                              const char* function) noexcept {
  if (pagequilt::html::parserGaveUp != nullptr) std::longjmp(*pagequilt::html::parserGaveUp, 1);
  std::fprintf(stderr, "%s:%u: %s: Assertion `%s' failed.\n", file, line, function, assertion);
  std::abort();
}

namespace pagequilt::html {

struct Parser {
  // Gumbo's frames are C's; nothing between here and a failed assertion
  // needs unwinding.
  static GumboOutput* parseOrGiveUp(const GumboOptions& options, const std::string& source) {
    std::jmp_buf gaveUp;
    if (setjmp(gaveUp) != 0) {
      parserGaveUp = nullptr;
      return nullptr;
    }
    parserGaveUp = &gaveUp;
    GumboOutput* output = gumbo_parse_with_options(&options, source.data(), source.size());
    parserGaveUp = nullptr;
    return output;
  }

  static std::variant<Document, ParseFailure> run(std::string source, std::size_t treeBudget) {
    if (source.size() > kMaxPageBytes) return ParseFailure{tooLargeReason()};
    if (mayKeepTheParserLong(source)) {
      const std::size_t depth = estimateNestingDepth(source, kMaxNestingDepth);
      if (depth == kUnmeasurable) {
        return ParseFailure{"its markup is too tangled to bound how deep its elements nest"};
      }
      if (depth > kMaxNestingDepth) return tooDeep();
    }
    Document document;
    document.source_ = std::make_unique<std::string>(std::move(source));
    document.memory_ = std::make_unique<ParserMemory>(treeBudget);
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &ParserMemory::allocate;
    options.deallocator = &ParserMemory::deallocate;
    options.userdata = document.memory_.get();
    options.max_errors = 0;  // the errors are never read; recording them costs memory
    document.output_ = parseOrGiveUp(options, *document.source_);
    if (document.output_ == nullptr && document.memory_->exhausted()) {
      return ParseFailure{"its tree would take more than " + std::to_string(treeBudget >> 20) +
                          " MiB of memory, the most a page may"};
    }
    if (document.output_ == nullptr) return ParseFailure{"the HTML parser gave up on it"};
    // The measure above bounds the parser's work; this one is exact.
    if (treeDepth(static_cast<const GumboOutput*>(document.output_)->root) > kMaxNestingDepth + 1) {
      return tooDeep();
    }
    return document;
  }
};

std::string tooLargeReason() {
  return "it is larger than " + std::to_string(kMaxPageBytes >> 20) +
         " MiB, the most a page may be";
}

std::variant<Document, ParseFailure> parse(std::string source, std::size_t treeBudget) {
  return Parser::run(std::move(source), treeBudget);
}

}  // namespace pagequilt::html
