// mergePage on arbitrary page text. The input is a flag byte, then the page:
//   bit 0  pictures are gathered (relocated) rather than stripped
//   bit 1  the page is a later page of the chain, not the first
//   bit 2  the run is in remote mode
//   bit 3  the page the next link leads to was merged before
// The page's share of the document must be laid out exactly as the pieces
// that mergePage is made of say. The page is then merged once more with two
// separators and a marker text put into it; wherever they land among the
// input's own text, the marker lies in the body outside every link target and
// picture tag, so it must reach the document.
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "core/constants.h"
#include "core/records.h"
#include "core/text.h"
#include "fetch/page_source.h"
#include "fuzz_check.h"
#include "merge/link_rewrite.h"
#include "merge/next_link.h"
#include "merge/page_merge.h"
#include "pictures/picture_refs.h"
#include "support/link_oracle.h"

namespace pagequilt::fuzzing {
namespace {

using test::printable;

constexpr char kPageName[] = "page.html";
constexpr char kPagePath[] = "dir/page.html";
// Quotes around it end any link target or picture source before it and keep
// one from reaching past it; its ">" ends any picture tag before it.
constexpr std::string_view kMarkerText = "qqMarkerqq";
const std::string kMarker = "\">" + std::string(kMarkerText) + "\"";

struct Flags {
  bool getPictures;
  bool laterPage;
  bool remoteMode;
  bool targetMerged;
};

Flags parseFlags(uint8_t byte) {
  return {(byte & 1) != 0, (byte & 2) != 0, (byte & 4) != 0, (byte & 8) != 0};
}

MergeState stateBefore(const Flags& flags) {
  MergeState state;
  state.remoteMode = flags.remoteMode;
  state.baseLocation = flags.remoteMode ? "http://127.0.0.1/dir" : "";
  state.pageRef = kPagePath;
  state.pageName = kPageName;
  state.linksFollowed = flags.laterPage ? 3 : 0;
  if (flags.laterPage) state.separatorTag = "<hr class=\"earlier\">";
  return state;
}

// The first page's text through the ">" that closes its first (lower-case) "<body".
std::string documentOpening(const std::string& page) {
  size_t body = page.find("<body");
  size_t close = body == std::string::npos ? body : page.find('>', body);
  return close == std::string::npos ? "" : page.substr(0, close + 1);
}

// The document and state that mergePage must leave, built from its pieces.
struct Expected {
  std::string document;
  MergeState state;
};

Expected expectedShare(const std::string& page, const MergeState& before,
                       const RunSettings& settings) {
  Expected expected{"", before};
  MergeState& state = expected.state;
  std::string& doc = expected.document;
  if (before.linksFollowed == 0) {
    doc += kGeneratorComment + "\n" + documentOpening(page) + "\n";
  }
  doc += "<a name=\"" + before.pageName + "\"></a>\n";
  const std::string lowered = lowerCopy(page);
  const size_t first = lowered.find("<hr");
  const size_t last = lowered.rfind("<hr");
  if (state.separatorTag.empty() && first != std::string::npos) {
    size_t close = page.find('>', first);
    state.separatorTag = page.substr(first, close == std::string::npos ? close : close - first + 1);
  }
  state.pageRef.clear();
  if (first == last) return expected;

  const std::string head = page.substr(0, first);
  std::optional<std::string> target = findNextLink(head);
  const bool inFoot = !target;
  if (inFoot) target = findNextLink(page.substr(last));
  if (target && before.mergedPages.count(pageIdentity(*target, before)) == 0) {
    state.pageRef = *target;
    if (inFoot && before.linksFollowed == 0) doc += head + "\n";
    ++state.linksFollowed;
  }
  std::string body = rewriteLinks(page.substr(first, last - first));
  if (settings.getPictures) {
    relocatePictures(body, state);
  } else {
    stripPictures(body);
  }
  doc += body + "\n";
  if (state.pageRef.empty()) doc += state.separatorTag + "\n</body></html>";
  return expected;
}

// The state that decides the next page, as mergePage is to leave it.
bool sameOutcome(const MergeState& actual, const MergeState& expected) {
  return actual.pageRef == expected.pageRef && actual.linksFollowed == expected.linksFollowed &&
         actual.separatorTag == expected.separatorTag && actual.pictureRefs == expected.pictureRefs;
}

std::string merged(const std::string& page, const Flags& flags) {
  RunSettings settings;
  settings.getPictures = flags.getPictures;
  MergeState state = stateBefore(flags);
  if (flags.targetMerged) {
    // Whichever next link the page holds, it leads back.
    const std::string lowered = lowerCopy(page);
    size_t first = lowered.find("<hr");
    size_t last = lowered.rfind("<hr");
    if (first != last) {
      for (const std::string& part : {page.substr(0, first), page.substr(last)}) {
        if (auto target = findNextLink(part))
          state.mergedPages.insert(pageIdentity(*target, state));
      }
    }
  }
  const Expected expected = expectedShare(page, state, settings);
  std::ostringstream document;
  mergePage(page, state, settings, document);
  if (document.str() != expected.document || !sameOutcome(state, expected.state)) {
    reportBroken("the page's share of the document is laid out as its pieces say",
                 "page: " + printable(page) + "\nexpected: " + printable(expected.document) +
                     "\nwritten:  " + printable(document.str()) + "\nnext page: expected \"" +
                     printable(expected.state.pageRef) + "\", got \"" + printable(state.pageRef) +
                     "\"");
  }
  return document.str();
}

// The page with "<hr>" at a third and at two thirds of it and the marker halfway.
std::string withMarker(const std::string& page) {
  const size_t size = page.size();
  return page.substr(0, size / 3) + "<hr>" + page.substr(size / 3, size / 2 - size / 3) + kMarker +
         page.substr(size / 2, 2 * size / 3 - size / 2) + "<hr>" + page.substr(2 * size / 3);
}

void checkMarkerSurvives(const std::string& page, const Flags& flags) {
  const std::string marked = withMarker(page);
  const std::string document = merged(marked, flags);
  const std::string anchor = std::string("<a name=\"") + kPageName + "\"></a>\n";
  size_t bodyStart = document.find(anchor);
  if (bodyStart == std::string::npos ||
      document.find(kMarkerText, bodyStart + anchor.size()) == std::string::npos) {
    reportBroken("body text outside links and pictures reaches the document",
                 "page: " + printable(marked) + "\nwritten: " + printable(document));
  }
}

}  // namespace
}  // namespace pagequilt::fuzzing

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pagequilt::fuzzing::silenceStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pagequilt::fuzzing;
  if (size == 0) return 0;
  const Flags flags = parseFlags(data[0]);
  const std::string page = asText(data + 1, size - 1);
  merged(page, flags);
  checkMarkerSurvives(page, flags);
  return 0;
}
