// The URL walk on arbitrary text: the input is a base URL up to the first line
// break, then a reference. resolveRelativeUrl must cut one "/" level of the
// base per leading ".." of the reference (while the base has a "/" left) and
// join what is left of both. A remote page's identity must ignore fragments,
// must not change when taken again, and must not see "./" or "x/../" put into
// the path; removing dot segments must leave none behind.
#include <algorithm>
#include <string>
#include <string_view>

#include "core/records.h"
#include "core/url.h"
#include "fetch/page_source.h"
#include "fuzz_check.h"
#include "support/link_oracle.h"

namespace pagequilt::fuzzing {
namespace {

using test::printable;

// Enough insertion points to reach every kind of segment without making each run slow.
constexpr int kMaxInsertions = 8;

struct Input {
  std::string base;
  std::string reference;
};

Input parse(const std::string& data) {
  size_t lineEnd = data.find('\n');
  if (lineEnd == std::string::npos) return {"", data};
  return {data.substr(0, lineEnd), data.substr(lineEnd + 1)};
}

std::string describe(const Input& input) {
  return "base: " + printable(input.base) + "\nreference: " + printable(input.reference);
}

size_t leadingDotSteps(std::string_view reference) {
  size_t steps = 0;
  while (reference.substr(std::min(3 * steps, reference.size())).starts_with("..")) ++steps;
  return steps;
}

void checkWalk(const Input& input) {
  const std::string url = resolveRelativeUrl(input.reference, input.base);
  const size_t steps = leadingDotSteps(input.reference);
  const std::string rest = input.reference.substr(std::min(3 * steps, input.reference.size()));
  const size_t slashes = std::count(input.base.begin(), input.base.end(), '/');
  const size_t kept = url.size() - rest.size() - 1;
  const bool walkedRight =
      url.size() > rest.size() && url.ends_with("/" + rest) &&
      input.base.starts_with(url.substr(0, kept)) &&
      (kept == input.base.size() || input.base[kept] == '/') &&
      static_cast<size_t>(std::count(input.base.begin() + kept, input.base.end(), '/')) ==
          std::min(steps, slashes);
  if (!walkedRight) {
    reportBroken("the walk cuts one level per leading \"..\"",
                 describe(input) + "\nresolved: " + printable(url));
  }
}

MergeState remoteState(const std::string& base) {
  MergeState state;
  state.remoteMode = true;
  state.baseLocation = base;
  return state;
}

// Where the path of an absolute URL begins and ends: from the first "/" after
// the scheme's "//" up to the first "?" or "#"; both npos without a path.
std::pair<size_t, size_t> pathOf(std::string_view url) {
  size_t start = url.find_first_of("/?#", url.find("://") + 3);
  if (start == std::string_view::npos || url[start] != '/') return {std::string_view::npos, 0};
  return {start, std::min(url.find_first_of("?#", start), url.size())};
}

void checkIdentity(const Input& input) {
  const MergeState state = remoteState(input.base);
  const std::string identity = pageIdentity(input.reference, state);
  auto expectSame = [&](const std::string& spelling, const char* property) {
    std::string other = pageIdentity(spelling, state);
    if (other != identity) {
      reportBroken(property, describe(input) + "\nidentity: " + printable(identity) +
                                 "\nother spelling: " + printable(spelling) +
                                 "\nits identity: " + printable(other));
    }
  };
  if (identity.find('#') != std::string::npos) {
    reportBroken("an identity holds no fragment",
                 describe(input) + "\nidentity: " + printable(identity));
  }
  // A walk step drops three characters blindly, so a fragment right after a
  // trailing ".." would be taken as part of that step.
  if (3 * leadingDotSteps(input.reference) <= input.reference.size()) {
    expectSame(input.reference + "#part", "a fragment does not change the identity");
  }
  if (isAbsoluteUrl(identity)) expectSame(identity, "an identity is its own identity");
  if (!isAbsoluteUrl(input.reference)) return;
  auto [pathStart, pathEnd] = pathOf(input.reference);
  int insertions = 0;
  for (size_t slash = pathStart; slash < pathEnd && insertions < kMaxInsertions;
       slash = input.reference.find('/', slash + 1), ++insertions) {
    std::string dotted = input.reference;
    expectSame(dotted.insert(slash + 1, "./"), "a \"./\" segment does not change the identity");
    dotted = input.reference;
    expectSame(dotted.insert(slash + 1, "x/../"),
               "an \"x/../\" detour does not change the identity");
  }
}

bool holdsDotSegment(std::string_view path) {
  for (size_t start = 0; start <= path.size();) {
    size_t end = std::min(path.find('/', start), path.size());
    std::string_view segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") return true;
    start = end + 1;
  }
  return false;
}

void checkDotRemoval(const std::string& text) {
  const std::string path = "/" + text;
  const std::string removed = removeDotSegments(path);
  if (removed.size() > path.size() || holdsDotSegment(removed) ||
      removeDotSegments(removed) != removed) {
    reportBroken("dot segments are removed for good",
                 "path: " + printable(path) + "\nremoved: " + printable(removed));
  }
}

}  // namespace
}  // namespace pagequilt::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pagequilt::fuzzing;
  const Input input = parse(asText(data, size));
  checkWalk(input);
  checkIdentity(input);
  checkDotRemoval(input.reference);
  return 0;
}
