#include "book/content/template_blocks.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "core/text.h"
#include "html/document.h"

namespace pagequilt::book {
namespace {

constexpr std::size_t kMinBlockText = 12;  // visible characters
constexpr std::size_t kFewWords = 40;      // visible characters outside links
// Marker indexes hold at most 18 digits: 57 bits of fingerprint and a flag.
constexpr std::uint64_t kFingerprintMask = (std::uint64_t{1} << 57) - 1;
constexpr std::uint64_t kWordBase = 0x100000001b3ULL;  // odd: the powers never vanish

bool isBlockKind(html::Node element) {
  static constexpr std::array<std::string_view, 15> kBlocks = {
      "div",    "p",     "ul",      "ol",     "dl",      "table",      "form", "header",
      "footer", "aside", "section", "center", "address", "blockquote", "li"};
  return element.isHtml() && isOneOf(element.tagName(), kBlocks);
}

bool isVisible(char c) {
  return !isHtmlSpace(c) && std::string_view(".,:;|-()[]").find(c) == std::string_view::npos;
}

// The words of a subtree as a polynomial hash, so that a parent's is made
// from its children's: hash(a b) = hash(a) * base^words(b) + hash(b).
struct Words {
  std::uint64_t hash = 0;
  std::uint64_t power = 1;
  std::size_t visible = 0;
  std::size_t outsideLinks = 0;
  bool code = false;
  // The nearest blocks inside it that have markers, by their fingerprints.
  std::vector<std::pair<const void*, std::uint64_t>> marked;

  void append(const Words& other) {
    hash = hash * other.power + other.hash;
    power *= other.power;
    visible += other.visible;
    outsideLinks += other.outsideLinks;
    code = code || other.code;
  }
};

Words wordsOfText(std::string_view text, bool inLink) {
  Words words;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && isHtmlSpace(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !isHtmlSpace(text[end])) ++end;
    if (end > at) {
      const std::string_view word = text.substr(at, end - at);
      words.hash = words.hash * kWordBase + fingerprintOf(word);
      words.power *= kWordBase;
      const auto visible =
          static_cast<std::size_t>(std::count_if(word.begin(), word.end(), isVisible));
      words.visible += visible;
      if (!inLink) words.outsideLinks += visible;
    }
    at = end;
  }
  return words;
}

void passMarked(std::vector<std::pair<const void*, std::uint64_t>>&& inner,
                std::vector<std::pair<const void*, std::uint64_t>>& outer) {
  if (outer.empty()) {
    outer = std::move(inner);
  } else {
    outer.insert(outer.end(), inner.begin(), inner.end());
  }
}

}  // namespace

BlockMark blockMarkOf(std::size_t index) {
  return {static_cast<std::uint64_t>(index) >> 1, (index & 1) != 0};
}

std::unordered_map<const void*, std::size_t> repeatableBlocks(const PageContent& content) {
  std::unordered_map<const void*, std::size_t> blocks;
  if (!content.root.valid()) return blocks;
  std::vector<Words> open;
  int linkDepth = 0;
  html::walk(
      content.root,
      [&](html::Node node) {
        if (node.isText()) {
          if (!open.empty()) open.back().append(wordsOfText(node.text(), linkDepth > 0));
          return false;
        }
        if (!node.isElement() || !content.keeps(node)) return false;
        if (node.is("a")) ++linkDepth;
        open.emplace_back();
        if (node.is("pre") || node.is("textarea")) open.back().code = true;
        return true;
      },
      [&](html::Node node) {
        if (!node.isElement()) return;
        if (node.is("a")) --linkDepth;
        Words words = std::move(open.back());
        open.pop_back();
        if (!open.empty()) open.back().append(words);
        const bool block = !(node == content.root) && isBlockKind(node) && !words.code &&
                           words.visible >= kMinBlockText;
        if (!block) {
          if (!open.empty()) passMarked(std::move(words.marked), open.back().marked);
          return;
        }
        const std::uint64_t fingerprint = fingerprintOf({}, words.hash) & kFingerprintMask;
        // A wrapper of the same words is one block with what it wraps: the
        // outer one alone has markers, so that it shows or goes whole.
        for (const auto& [inner, innerFingerprint] : words.marked) {
          if (innerFingerprint == fingerprint) blocks.erase(inner);
        }
        blocks.emplace(node.id(),
                       static_cast<std::size_t>((fingerprint << 1) |
                                                (words.outsideLinks > kFewWords ? 1 : 0)));
        if (!open.empty()) open.back().marked.emplace_back(node.id(), fingerprint);
      });
  return blocks;
}

void TemplateBlocks::countPage(const PageContent& content) {
  ++pages_;
  std::vector<std::uint64_t> fingerprints;
  fingerprints.reserve(content.blocks.size());
  for (const auto& [node, index] : content.blocks) {
    fingerprints.push_back(blockMarkOf(index).fingerprint);
  }
  std::sort(fingerprints.begin(), fingerprints.end());
  fingerprints.erase(std::unique(fingerprints.begin(), fingerprints.end()), fingerprints.end());
  for (const std::uint64_t fingerprint : fingerprints) {
    counts_.set(fingerprint, counts_.find(fingerprint).value_or(0) + 1);
  }
}

bool TemplateBlocks::isTemplate(std::uint64_t fingerprint) const {
  const std::size_t count = counts_.find(fingerprint).value_or(0);
  return count >= 3 && count * 2 >= pages_;
}

bool TemplateOmission::omits(std::size_t index) {
  const BlockMark mark = blockMarkOf(index);
  if (!blocks_.isTemplate(mark.fingerprint)) return false;
  if (!mark.words) return true;
  return !shown_.add(mark.fingerprint, 1);
}

}  // namespace pagequilt::book
