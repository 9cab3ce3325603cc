// The manual's own map of its pages: the contents page that most
// documentation generators write (DocBook's and gtk-doc's index page,
// texinfo's Top menu or contents, LaTeX2HTML's child links, Sphinx's
// toctree, the sidebar mdBook and MkDocs repeat on every page) read as the
// ordered, nested list of the pages it names. Pure functions over a parsed
// page; what they keep is bounded however many links the page holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "html/document.h"

namespace pagequilt::book {

// A contents page may name at most this many pages, whose addresses add up to
// at most kMaxListedBytes; what lies beyond is not read.
inline constexpr std::size_t kMaxListedPages = 100'000;
inline constexpr std::size_t kMaxListedBytes = std::size_t{16} << 20;

struct ListedPage {
  std::string uri;      // resolved, without fragment
  std::uint32_t depth;  // 0 for the contents' top level, 1 below it, ...
};

// The page this page names as the manual's contents (<link> or <a> with rel
// "contents", "toc" or "start", in that order of preference), resolved
// against base without fragment; nothing when it names none, or itself.
std::optional<std::string> namedContentsPage(const html::Document& page, const std::string& base,
                                             const std::string& here);

// The pages the page lists as its manual's contents, in order, each once,
// the page itself left out, each of them below scope (the start page's
// directory, "http://h/doc/"). The contents is the block, among the
// navigation and contents blocks generators mark, that names the most pages;
// when plainLists, the page's lists taken together (a site map's sections)
// when they name at least three pages and far more than that block (a
// site's bar of a few links is not its contents). Chain links (next,
// previous, up, ...) and files that are no pages (a .txt, a .pdf, a
// picture) are not entries. Empty when the page holds no contents.
std::vector<ListedPage> listedPages(const html::Document& page, const std::string& here,
                                    const std::string& base, const std::string& scope,
                                    bool plainLists = true);

// The pages a page names as its manual's special pages, resolved without
// fragment: its indexes (rel "index"; a link whose text or title ends in the
// word "Index", as "General Index", "Python Module Index") and its contents
// pages (rel "contents" or "toc"; a link reading "Contents" or "Table of
// contents").
struct SpecialPages {
  std::vector<std::string> indexes;
  std::vector<std::string> contents;
};
// Found in two steps: the links as the page writes them (where it is
// parsed), then resolved against base.
SpecialPages specialLinksOf(const html::Document& page);
SpecialPages resolvedSpecialPages(const SpecialPages& links, const std::string& base);

// The directory a start page's manual lies in: its URI up to the last "/".
std::string manualScope(const std::string& startUri);

}  // namespace pagequilt::book
