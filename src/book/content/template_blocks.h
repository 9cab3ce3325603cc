// The site's template: the blocks that stand on many pages of a manual
// (sidebars, banners, footers, search forms, language lists), the same or
// the same but for the current page's marking. Which blocks those are is
// known only when every page has been seen, so while the chain is followed
// each block of a page's content is written between two markers that name
// its fingerprint, and the book counts on how many pages each fingerprint
// stands; settling the markers at the end leaves a template block out. A
// template block that holds more than a few words of text outside its links
// (a licence, a banner's notice) stays where it stands first, so that the
// book still holds its words once.
//
// A block's fingerprint is that of its words in order, without tags or
// attributes: the current page's entry of a sidebar, marked by a class or
// written without its link, changes nothing. It is made bottom-up in one
// walk of the content, so a page costs time in proportion to its size. In
// memory the book keeps each page's fingerprints (8 bytes each), counted
// once the chain has ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "book/content/content.h"
#include "book/markers.h"
#include "core/fingerprints.h"

namespace pagequilt::book {

// The blocks of the content that the template may have put there: each
// kept element of a block kind whose text has at least a dozen visible
// characters and no code (<pre> is always the page's own), by the index of
// its markers (its fingerprint, and whether it holds words of its own).
std::unordered_map<const void*, std::size_t> repeatableBlocks(const PageContent& content);

// Keeps, of the content's leftOut, what holds more than a few words outside
// links, each with its block index (its fingerprint); drops the rest.
void markLeftOutWords(PageContent& content);

// What a block marker's index says.
struct BlockMark {
  std::uint64_t fingerprint = 0;
  bool words = false;  // more than a few words outside links
};
BlockMark blockMarkOf(std::size_t index);

class TemplateBlocks {
 public:
  // Counts the page's blocks and what it leaves out, each fingerprint once
  // a page; and remembers what it leaves out that has words of its own.
  void countPage(const PageContent& content, const std::string& pageName = {});
  // Sentences on what the pages leave out that is their own text, not the
  // template's: five of them named, and how many in all.
  std::vector<std::string> leftOutText() const;
  // Whether the block stands on at least half of the pages, and on three.
  bool isTemplate(std::uint64_t fingerprint) const;
  // Whether the block of the marker is left out wherever it stands, which
  // is known without the book's order: a block not of the template is
  // kept, one of the template without words of its own left out. nullopt
  // for a template block with words, kept only where it first stands.
  std::optional<bool> omitsAnywhere(std::size_t index) const;
  // Whether the text holds a block whose omission needs the book's order.
  bool waitsForOrder(std::string_view text) const;
  // Counts the sightings now: until the next page is counted, isTemplate,
  // omitsAnywhere and waitsForOrder then only read, and may be asked on
  // several threads at once.
  void countSightings() const { templateFingerprints(); }
  std::size_t pages() const { return pages_; }

 private:
  struct LeftOut {
    std::uint64_t fingerprint;
    std::uint32_t page;
  };
  struct Named {
    std::size_t record;  // in leftOut_
    std::string pageName;
    std::string excerpt;
  };

  // The template's fingerprints, made from the sightings when asked.
  const std::vector<std::uint64_t>& templateFingerprints() const;

  // Each page's fingerprints, each once a page, 8 bytes a sighting: most
  // blocks stand on one page only, and a count a fingerprint in a hash
  // table cost four times as much. Counted, sorted, when first asked.
  mutable std::deque<std::uint64_t> sightings_;
  mutable std::vector<std::uint64_t> templates_;  // sorted
  mutable std::size_t countedPages_ = 0;          // the pages templates_ was made of
  mutable std::size_t countedSightings_ = 0;
  std::size_t pages_ = 0;
  std::vector<LeftOut> leftOut_;  // 12 bytes each, a few a page at most
  std::vector<Named> named_;      // the first few, with words to show
};

// Settles the block markers of a text that does not wait for the book's
// order, and nothing else; on any thread, once the sightings are counted.
class OrderFreeBlocks : public MarkerResolver {
 public:
  explicit OrderFreeBlocks(const TemplateBlocks& blocks) : blocks_(blocks) {}
  bool omitsBlock(std::size_t index) override {
    return blocks_.omitsAnywhere(index).value_or(false);
  }
  void resolve(MarkerKind /*kind*/, std::size_t /*index*/, std::string& /*out*/) override {}

 private:
  const TemplateBlocks& blocks_;
};

// Settles the block markers of one output, in the book's order.
class TemplateOmission {
 public:
  explicit TemplateOmission(const TemplateBlocks& blocks) : blocks_(blocks) {}
  // Whether the block of the marker is left out here.
  bool omits(std::size_t index);

 private:
  const TemplateBlocks& blocks_;
  FingerprintMap shown_;  // template blocks with words, kept where they stand first
};

}  // namespace pagequilt::book
