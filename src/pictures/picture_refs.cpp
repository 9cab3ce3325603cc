#include "pictures/picture_refs.h"

#include <algorithm>
#include <string_view>

#include "core/constants.h"
#include "core/text.h"
#include "core/url.h"

// Both operations read the body once, searching it without regard to letter
// case, and build the result as they go (relocation in a second string,
// stripping by moving the kept text forward in place). That is equivalent to
// editing the body and lowering it again after every edit: each search resumes
// after the last edit, where the text is still the original, so a match can
// never span an edit. PictureRefsTest.RelocateCases and
// PictureRefsTest.StripCases (the "<i<img>mg>" row) hold it to that.

namespace pagequilt {
namespace {

constexpr std::string_view kPictureTag = "<img";
constexpr std::string_view kSourceAttribute = "src=";

std::string localReference(const std::string& base, std::string_view value) {
  std::string converted(value);
  for (char& c : converted) {
    if (c == '/') c = kPathSeparator;
  }
  if (base.empty()) return converted;
  return joinPath(base, converted, kPathSeparator);
}

std::string pictureReference(const MergeState& state, std::string_view value) {
  if (!state.remoteMode) return localReference(state.baseLocation, value);
  if (startsWithHttp(value)) return std::string(value);
  return resolveRelativeUrl(value, state.baseLocation);
}

std::string relocatedSource(std::string_view value) {
  return joinPath(kPicturesDir, lastSegment(value), kPathSeparator);
}

}  // namespace

void relocatePictures(std::string& body, MergeState& state) {
  std::string result;
  result.reserve(body.size());
  std::string::size_type copied = 0;
  std::string::size_type searchFrom = 0;
  while (true) {
    std::string::size_type tag = findIgnoringCase(body, kPictureTag, searchFrom);
    if (tag == std::string::npos) break;
    std::string::size_type source = findIgnoringCase(body, kSourceAttribute, tag);
    if (source == std::string::npos) break;
    // The character after "src=" is taken to be the opening quote, unexamined.
    std::string::size_type valueStart = source + kSourceAttribute.size() + 1;
    if (valueStart > body.size()) break;
    std::string::size_type valueEnd = body.find('"', valueStart);
    if (valueEnd == std::string::npos) break;

    std::string_view value(body.data() + valueStart, valueEnd - valueStart);
    state.pictureRefs.push_back(pictureReference(state, value));
    result.append(body, copied, valueStart - copied);
    result += relocatedSource(value);
    copied = valueEnd;
    searchFrom = valueEnd + 1;
  }
  if (copied == 0) return;  // no picture: the body stays as it is
  result.append(body, copied, std::string::npos);
  body = std::move(result);
}

void stripPictures(std::string& body) {
  // body[0, kept) is the result so far; the original text from `read` on is unread.
  // Kept text only ever moves towards the front, so copying forward is safe.
  std::string::size_type kept = 0;
  std::string::size_type read = 0;
  auto keepUpTo = [&](std::string::size_type end) {
    std::copy(body.begin() + read, body.begin() + end, body.begin() + kept);
    kept += end - read;
  };
  while (true) {
    std::string::size_type tag = findIgnoringCase(body, kPictureTag, read);
    if (tag == std::string::npos) break;
    keepUpTo(tag);
    std::string::size_type tagEnd = body.find('>', tag);
    read = tagEnd == std::string::npos ? body.size() : tagEnd + 1;
  }
  keepUpTo(body.size());
  body.resize(kept);
}

}  // namespace pagequilt
