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
constexpr std::size_t kNamedLeftOut = 5;
constexpr std::size_t kExcerpt = 60;  // bytes of a left-out text shown

bool isBlockKind(std::string_view tag) {
  static constexpr std::array<std::string_view, 15> kBlocks = {
      "div",    "p",     "ul",      "ol",     "dl",      "table",      "form", "header",
      "footer", "aside", "section", "center", "address", "blockquote", "li"};
  return isOneOf(tag, kBlocks);
}

// Letters, digits and signs; not white space or the punctuation between words.
constexpr std::array<bool, 256> kVisible = [] {
  std::array<bool, 256> visible{};
  for (bool& byte : visible) byte = true;
  for (const char c : std::string_view(" \t\n\r\f.,:;|-()[]")) {
    visible[static_cast<unsigned char>(c)] = false;
  }
  return visible;
}();

bool isVisible(char c) { return kVisible[static_cast<unsigned char>(c)]; }

// The words of a subtree as a polynomial hash, so that a parent's is made
// from its children's: hash(a b) = hash(a) * base^words(b) + hash(b).
struct Words {
  std::uint64_t hash = 0;
  std::uint64_t power = 1;
  std::size_t visible = 0;
  std::size_t outsideLinks = 0;
  bool code = false;
  bool link = false;   // an <a>
  bool block = false;  // of a block kind, in HTML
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

// One pass over the bytes: white space at either end left out, a run of it
// inside counted as one blank.
Words wordsOfText(std::string_view text, bool inLink) {
  Words words;
  bool started = false;
  bool blank = false;
  for (const char c : text) {
    if (isHtmlSpace(c)) {
      blank = started;
      continue;
    }
    started = true;
    if (blank) {
      words.hash = words.hash * kWordBase + ' ';
      words.power *= kWordBase;
      blank = false;
    }
    words.hash = words.hash * kWordBase + static_cast<unsigned char>(c);
    words.power *= kWordBase;
    if (isVisible(c)) ++words.visible;
  }
  if (!inLink) words.outsideLinks = words.visible;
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

Words wordsOfSubtree(html::Node root, std::string* excerpt) {
  std::vector<Words> open(1);
  int linkDepth = 0;
  html::walk(
      root,
      [&](html::Node node) {
        if (node.isText()) {
          open.back().append(wordsOfText(node.text(), linkDepth > 0));
          if (excerpt != nullptr && linkDepth == 0 && excerpt->size() < kExcerpt) {
            *excerpt += node.text();
            *excerpt += ' ';
          }
          return false;
        }
        if (!node.isElement() || node.is("script") || node.is("style") || node.is("template")) {
          return false;
        }
        if (node.is("a")) ++linkDepth;
        open.emplace_back();
        return true;
      },
      [&](html::Node node) {
        if (!node.isElement()) return;
        if (node.is("a")) --linkDepth;
        Words words = std::move(open.back());
        open.pop_back();
        open.back().append(words);
      });
  return std::move(open.front());
}

bool isHeading(html::Node element) {
  static constexpr std::array<std::string_view, 6> kHeadings = {"h1", "h2", "h3", "h4", "h5", "h6"};
  return isOneOf(element.tagName(), kHeadings);
}

// The elements prose stands in.
bool isTextUnit(html::Node element) {
  static constexpr std::array<std::string_view, 7> kUnits = {"p",   "li",         "dd",  "td",
                                                             "div", "blockquote", "span"};
  return element.isHtml() && isOneOf(element.tagName(), kUnits);
}

// Whether text of its own stands in the element, outside its children.
bool holdsOwnText(html::Node element) {
  for (std::size_t i = 0; i < element.childCount(); ++i) {
    const html::Node child = element.child(i);
    if (!child.isText()) continue;
    const std::string_view text = child.text();
    if (std::any_of(text.begin(), text.end(), isVisible)) return true;
  }
  return false;
}

std::uint64_t fingerprintOfWords(const Words& words) {
  return fingerprintOf({}, words.hash) & kFingerprintMask;
}

std::string excerptOf(const std::string& text) {
  std::string collapsed = html::collapseWhitespace(text);
  if (collapsed.size() <= kExcerpt) return collapsed;
  std::size_t cut = kExcerpt;
  while (cut > 0 && (static_cast<unsigned char>(collapsed[cut]) & 0xC0) == 0x80) --cut;
  return collapsed.substr(0, cut) + "\u2026";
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
        const std::string tag = node.tagName();
        Words& words = open.emplace_back();
        words.link = tag == "a";
        words.block = node.isHtml() && isBlockKind(tag);
        words.code = tag == "pre" || tag == "textarea";
        if (words.link) ++linkDepth;
        return true;
      },
      [&](html::Node node) {
        if (!node.isElement()) return;
        Words words = std::move(open.back());
        open.pop_back();
        if (words.link) --linkDepth;
        if (!open.empty()) open.back().append(words);
        const bool block = words.block && !words.code && words.visible >= kMinBlockText;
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

// The words of the whole subtree, its text outside links first in excerpt.

void markLeftOutWords(PageContent& content) {
  // The text of a left-out region, by the elements that hold it: a sidebar
  // differs from page to page by its list of the page's sections, while its
  // blurb and notices repeat, and only what does not repeat is the page's.
  constexpr std::size_t kMaxUnits = 256;
  std::vector<std::pair<html::Node, std::size_t>> units;
  // Whether to look inside the element: not when it is a unit of its own.
  const auto visit = [&](html::Node node) {
    if (!node.isElement() || units.size() == kMaxUnits) return false;
    if (node.is("a") || node.is("script") || node.is("style") || node.is("template") ||
        isHeading(node)) {
      return false;
    }
    if (isTextUnit(node) && holdsOwnText(node)) {
      const Words words = wordsOfSubtree(node, nullptr);
      if (words.outsideLinks > kFewWords) {
        units.emplace_back(node, static_cast<std::size_t>((fingerprintOfWords(words) << 1) | 1));
        return false;
      }
    }
    return true;
  };
  for (const auto& [region, unused] : content.leftOut) {
    if (visit(region)) html::walk(region, visit);
  }
  content.leftOut = std::move(units);
}

void TemplateBlocks::countPage(const PageContent& content, const std::string& pageName) {
  ++pages_;
  std::vector<std::uint64_t> fingerprints;
  fingerprints.reserve(content.blocks.size() + content.leftOut.size());
  for (const auto& [node, index] : content.blocks) {
    fingerprints.push_back(blockMarkOf(index).fingerprint);
  }
  for (const auto& [node, index] : content.leftOut) {
    const std::uint64_t fingerprint = blockMarkOf(index).fingerprint;
    fingerprints.push_back(fingerprint);
    leftOut_.push_back({fingerprint, static_cast<std::uint32_t>(pages_ - 1)});
    if (named_.size() < kNamedLeftOut * 8) {
      std::string text;
      wordsOfSubtree(node, &text);
      named_.push_back({leftOut_.size() - 1, pageName, excerptOf(text)});
    }
  }
  std::sort(fingerprints.begin(), fingerprints.end());
  fingerprints.erase(std::unique(fingerprints.begin(), fingerprints.end()), fingerprints.end());
  sightings_.insert(sightings_.end(), fingerprints.begin(), fingerprints.end());
}

std::vector<std::string> TemplateBlocks::leftOutText() const {
  std::vector<std::string> sentences;
  std::size_t own = 0;
  for (const LeftOut& record : leftOut_) own += isTemplate(record.fingerprint) ? 0 : 1;
  if (own == 0) return sentences;
  for (const Named& named : named_) {
    if (sentences.size() == kNamedLeftOut) break;
    if (isTemplate(leftOut_[named.record].fingerprint)) continue;
    sentences.push_back("The page \"" + named.pageName +
                        "\" has text of its own in its navigation, which the book leaves out: \"" +
                        named.excerpt + "\"");
  }
  if (own > sentences.size()) {
    sentences.push_back("Navigation with text of its own is left out of " + std::to_string(own) +
                        " places in all.");
  }
  return sentences;
}

const std::vector<std::uint64_t>& TemplateBlocks::templateFingerprints() const {
  if (countedPages_ == pages_ && countedSightings_ == sightings_.size()) return templates_;
  std::sort(sightings_.begin(), sightings_.end());
  templates_.clear();
  for (auto run = sightings_.begin(); run != sightings_.end();) {
    const auto end = std::upper_bound(run, sightings_.end(), *run);
    const auto count = static_cast<std::size_t>(end - run);
    if (count >= 3 && count * 2 >= pages_) templates_.push_back(*run);
    run = end;
  }
  countedPages_ = pages_;
  countedSightings_ = sightings_.size();
  return templates_;
}

bool TemplateBlocks::isTemplate(std::uint64_t fingerprint) const {
  const std::vector<std::uint64_t>& templates = templateFingerprints();
  return std::binary_search(templates.begin(), templates.end(), fingerprint);
}

std::optional<bool> TemplateBlocks::omitsAnywhere(std::size_t index) const {
  const BlockMark mark = blockMarkOf(index);
  if (!isTemplate(mark.fingerprint)) return false;
  if (!mark.words) return true;
  return std::nullopt;
}

bool TemplateBlocks::waitsForOrder(std::string_view text) const {
  return holdsBlock(text, [&](std::size_t index) { return !omitsAnywhere(index); });
}

bool TemplateOmission::omits(std::size_t index) {
  if (const std::optional<bool> anywhere = blocks_.omitsAnywhere(index)) return *anywhere;
  return !shown_.add(blockMarkOf(index).fingerprint, 1);
}

}  // namespace pagequilt::book
