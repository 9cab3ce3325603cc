// relocatePictures and stripPictures on arbitrary bodies. The input is a flag
// byte (bit 0: remote mode), the base location up to the first line break, and
// the body. Stripping may remove nothing but picture tags: every removed span
// begins with "<img" in any letter case and ends at the first ">" after it, or
// at the end of the body. Relocating must give the body and the references
// that editing the body in place gives, lowering it again after every edit.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/constants.h"
#include "core/records.h"
#include "core/text.h"
#include "fuzz_check.h"
#include "pictures/picture_refs.h"
#include "support/link_oracle.h"

namespace pagequilt::fuzzing {
namespace {

using test::printable;

constexpr std::string_view kPictureTag = "<img";
// The in-place model lowers the whole body after every edit.
constexpr size_t kModelLimit = 4096;

struct Input {
  bool remoteMode = false;
  std::string baseLocation;
  std::string body;
};

Input parse(const std::string& data) {
  Input input;
  if (data.empty()) return input;
  input.remoteMode = (data[0] & 1) != 0;
  size_t lineEnd = data.find('\n', 1);
  if (lineEnd == std::string::npos) {
    input.body = data.substr(1);
  } else {
    input.baseLocation = data.substr(1, lineEnd - 1);
    input.body = data.substr(lineEnd + 1);
  }
  return input;
}

// Where the stripped body first departs from removing whole picture tags, or nothing.
std::optional<std::string> firstWrongRemoval(const std::string& body, const std::string& stripped) {
  const std::string lowered = lowerCopy(body);
  size_t from = 0;
  size_t to = 0;
  while (from < body.size()) {
    if (std::string_view(lowered).substr(from).starts_with(kPictureTag)) {
      size_t close = body.find('>', from);
      from = close == std::string::npos ? body.size() : close + 1;
      continue;
    }
    if (to >= stripped.size() || body[from] != stripped[to]) {
      return "byte " + std::to_string(from) + " outside picture tags is lost or changed";
    }
    ++from;
    ++to;
  }
  if (to != stripped.size()) return std::string("the stripped body has bytes added at its end");
  return std::nullopt;
}

void checkStripping(const std::string& body) {
  std::string stripped = body;
  stripPictures(stripped);
  if (std::optional<std::string> wrong = firstWrongRemoval(body, stripped)) {
    reportBroken("stripping removes picture tags and nothing else",
                 *wrong + "\nbody:     " + printable(body) + "\nstripped: " + printable(stripped));
  }
}

// The reference of a source value, walking a page-relative value up from the
// page's base URL one "/" level per leading "..".
std::string modelReference(const Input& input, std::string value) {
  if (!input.remoteMode) {
    std::replace(value.begin(), value.end(), '/', kPathSeparator);
    if (input.baseLocation.empty()) return value;
    return input.baseLocation + kPathSeparator + value;
  }
  if (value.starts_with("http")) return value;
  std::string base = input.baseLocation;
  while (value.starts_with("..")) {
    size_t slash = base.rfind('/');
    if (slash != std::string::npos) base.erase(slash);
    value.erase(0, std::min<size_t>(3, value.size()));
  }
  return base + "/" + value;
}

// Edits the body in place and lowers it again after every edit. Where no
// "src=" or no closing quote follows a tag, the search ends.
void modelRelocate(const Input& input, std::string& body, std::vector<std::string>& refs) {
  size_t from = 0;
  while (true) {
    const std::string lowered = lowerCopy(body);
    size_t tag = lowered.find(kPictureTag, from);
    if (tag == std::string::npos) return;
    size_t source = lowered.find("src=", tag);
    if (source == std::string::npos || source + 5 > body.size()) return;
    size_t valueStart = source + 5;
    size_t valueEnd = lowered.find('"', valueStart);
    if (valueEnd == std::string::npos) return;
    std::string value = body.substr(valueStart, valueEnd - valueStart);
    refs.push_back(modelReference(input, value));
    size_t slash = value.rfind('/');
    std::string relocated = std::string(kPicturesDir) + kPathSeparator +
                            (slash == std::string::npos ? value : value.substr(slash + 1));
    body.replace(valueStart, value.size(), relocated);
    from = valueStart + relocated.size() + 1;
  }
}

std::string joined(const std::vector<std::string>& refs) {
  std::string all;
  for (const std::string& ref : refs) all += "[" + printable(ref) + "]";
  return all;
}

void checkRelocation(const Input& input) {
  if (input.body.size() > kModelLimit) return;
  MergeState state;
  state.remoteMode = input.remoteMode;
  state.baseLocation = input.baseLocation;
  state.pictureRefs = {"earlier page"};
  std::string relocated = input.body;
  relocatePictures(relocated, state);

  std::string expected = input.body;
  std::vector<std::string> expectedRefs = {"earlier page"};
  modelRelocate(input, expected, expectedRefs);
  if (relocated != expected || state.pictureRefs != expectedRefs ||
      state.baseLocation != input.baseLocation) {
    reportBroken(
        "relocating agrees with editing in place",
        "remote: " + std::to_string(input.remoteMode) + "\nbase: " + printable(input.baseLocation) +
            "\nbody:      " + printable(input.body) + "\nexpected:  " + printable(expected) +
            "\nrelocated: " + printable(relocated) + "\nexpected refs: " + joined(expectedRefs) +
            "\nrecorded:      " + joined(state.pictureRefs));
  }
}

}  // namespace
}  // namespace pagequilt::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pagequilt::fuzzing;
  const Input input = parse(asText(data, size));
  checkStripping(input.body);
  checkRelocation(input);
  return 0;
}
