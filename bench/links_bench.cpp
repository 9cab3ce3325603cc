// findNextLink and rewriteLinks on large pages. Every kind of page is built at
// 5 and at 10 MB, so each pair shows how the time grows with the text.
#include <benchmark/benchmark.h>

#include <string>

#include "merge/link_rewrite.h"
#include "merge/next_link.h"

namespace pagequilt {
namespace {

constexpr size_t kMegabyte = size_t{1} << 20;
// The navigation foot holds this many ordinary links per 10 MB.
constexpr size_t kFootLinksPer10Mb = 100000;

using PageBuilder = std::string (*)(size_t size);

std::string absoluteLinks(size_t size) {
  std::string page;
  for (size_t i = 0; page.size() < size; ++i) {
    std::string n = std::to_string(i);
    page += "<a href=\"http://example.com/doc/page" + n + ".html\">Page " + n + "</a><br>\n";
  }
  return page;
}

std::string inPageLinks(size_t size) {
  std::string page;
  for (size_t i = 0; page.size() < size; ++i) {
    page += "<p>Paragraph " + std::to_string(i) + ".</p> <a href=\"#top\">Top</a>\n";
  }
  return page;
}

// A next link, then ordinary links padded so that their number grows with the size.
std::string navigationFoot(size_t size) {
  std::string page = "<hr>\n<a href=\"p2.html\">next</a>\n";
  size_t links = kFootLinksPer10Mb * size / (10 * kMegabyte);
  size_t linkSize = size / links;
  for (size_t i = 0; i < links; ++i) {
    std::string link = "<a href=\"section" + std::to_string(i) + ".html\">Section</a> ";
    link.resize(linkSize - 1, '.');
    page += link + "\n";
  }
  return page;
}

// Links whose tag never ends: each "href" sends the search to the end of the text.
std::string unendedTags(size_t size) {
  std::string page;
  for (size_t i = 0; page.size() < size; ++i) {
    page += "<a href=\"p" + std::to_string(i) + ".html\" next ";
  }
  return page;
}

void findNextLinkIn(benchmark::State& state, PageBuilder build) {
  const std::string page = build(static_cast<size_t>(state.range(0)) * kMegabyte);
  for (auto _ : state) benchmark::DoNotOptimize(findNextLink(page));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

void rewriteLinksIn(benchmark::State& state, PageBuilder build) {
  const std::string page = build(static_cast<size_t>(state.range(0)) * kMegabyte);
  for (auto _ : state) benchmark::DoNotOptimize(rewriteLinks(page));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

#define LINKS_BENCHMARK(operation, kind) \
  BENCHMARK_CAPTURE(operation, kind, kind)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond)

LINKS_BENCHMARK(findNextLinkIn, absoluteLinks);
LINKS_BENCHMARK(findNextLinkIn, inPageLinks);
LINKS_BENCHMARK(findNextLinkIn, navigationFoot);
LINKS_BENCHMARK(findNextLinkIn, unendedTags);
LINKS_BENCHMARK(rewriteLinksIn, absoluteLinks);
LINKS_BENCHMARK(rewriteLinksIn, inPageLinks);
LINKS_BENCHMARK(rewriteLinksIn, navigationFoot);
LINKS_BENCHMARK(rewriteLinksIn, unendedTags);

}  // namespace
}  // namespace pagequilt
