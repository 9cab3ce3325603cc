// Picture relocation (a run with -p) and stripping (a run without it) on a
// large body: 100 bytes of text per picture, so 100,000 pictures make 10 MB.
#include <benchmark/benchmark.h>

#include <string>

#include "pictures/picture_refs.h"

namespace pagequilt {
namespace {

std::string bodyWithPictures(int pictures) {
  std::string body;
  body.reserve(static_cast<std::size_t>(pictures) * 100);
  for (int i = 0; i < pictures; ++i) {
    std::string chunk = "<p>Paragraph " + std::to_string(i) +
                        "</p><IMG alt=\"figure\" src=\"../images/pic" + std::to_string(i) +
                        ".gif\">";
    // Pads with spaces to exactly 100 bytes; the longest chunk here, for picture 99,999, has 69,
    // so no tag is cut.
    chunk.resize(100, ' ');
    body += chunk;
  }
  return body;
}

void BM_RelocatePictures(benchmark::State& benchState) {
  const std::string body = bodyWithPictures(static_cast<int>(benchState.range(0)));
  for (auto _ : benchState) {
    // Relocation edits the page in place, so each iteration needs a fresh copy, whose cost is part
    // of the measured time.
    std::string page = body;
    // Made anew as well, or pictureRefs would keep growing from one iteration to the next.
    MergeState state;
    state.remoteMode = true;
    // Each source's leading ".." climbs one level from this base, from chapter to docs, so the
    // first reference ends in docs/images/pic0.gif.
    state.baseLocation = "http://127.0.0.1/docs/chapter";
    relocatePictures(page, state);
    benchmark::DoNotOptimize(page.data());
    benchmark::DoNotOptimize(state.pictureRefs.data());
  }
  benchState.SetBytesProcessed(benchState.iterations() * static_cast<int64_t>(body.size()));
  // N counts pictures, and bytes grow with it at 100 each, so the linear fit holds for both.
  benchState.SetComplexityN(benchState.range(0));
}
BENCHMARK(BM_RelocatePictures)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_StripPictures(benchmark::State& benchState) {
  const std::string body = bodyWithPictures(static_cast<int>(benchState.range(0)));
  for (auto _ : benchState) {
    // Without a new copy, later iterations would find no tags left to strip.
    std::string page = body;
    stripPictures(page);
    benchmark::DoNotOptimize(page.data());
  }
  benchState.SetBytesProcessed(benchState.iterations() * static_cast<int64_t>(body.size()));
  benchState.SetComplexityN(benchState.range(0));
}
BENCHMARK(BM_StripPictures)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace pagequilt
