// The pages' titles for the table of contents, without the part that the
// manual repeats on every page: " - The Widget Book", " — Foo 2.1
// documentation", texinfo's " (Foo)", gtk-doc's ": Foo Reference Manual",
// or a prefix such as "Foo Manual: ". Which part that is becomes known only
// once every page has been seen, so each title is kept (they are short) with
// the places where it could be cut, and every cut's text is counted by its
// fingerprint. A part is the manual's when more than half the titled pages
// have it, and at least two; what is left of a title is never empty. A title
// is never cut inside a bracket pair: texinfo's " (Foo)" is the pair the
// final ")" closes, brackets inside it and all ("(GNU Octave (version 7.3.0))").
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fingerprints.h"

namespace pagequilt::book {

class PageTitles {
 public:
  // Keeps a page's title, collapsed text; returns its number, or nothing
  // for a title too long to keep, which the entry then holds whole.
  std::optional<std::size_t> add(std::string_view title);
  // The title with the parts the manual repeats left out.
  std::string entryTitle(std::size_t number) const;
  // The manual's own title: the part its pages repeat, if they repeat one.
  std::optional<std::string> manualTitle() const;

 private:
  struct Cut {
    std::uint32_t begin = 0;  // of the separator
    std::uint32_t end = 0;    // after it
    bool suffix = false;      // the text after the cut is the part; else the text before
    std::uint64_t fingerprint = 0;
  };
  struct Title {
    std::string text;
    std::vector<Cut> cuts;
  };
  bool repeated(const Cut& cut) const;
  std::string part(const Title& title, const Cut& cut) const;

  std::vector<Title> titles_;
  FingerprintMap counts_;
  std::size_t titled_ = 0;
};

}  // namespace pagequilt::book
