#include "merge/page_merge.h"

#include <iostream>
#include <string_view>

#include "core/constants.h"
#include "core/text.h"
#include "fetch/page_source.h"
#include "merge/link_rewrite.h"
#include "merge/next_link.h"
#include "merge/next_page_note.h"
#include "pictures/picture_refs.h"

namespace pagequilt {
namespace {

struct Separators {
  std::size_t first = std::string::npos;
  std::size_t last = std::string::npos;
};

// Separator tags are found whatever their letter case ("<HR", "<hr />").
Separators findSeparators(const std::string& pageText) {
  return {findIgnoringCase(pageText, "<hr"), rfindIgnoringCase(pageText, "<hr")};
}

// The first page's text through the ">" closing its "<body" tag; only the
// lower-case tag counts, so "<BODY>" gives an empty opening.
std::string_view documentOpening(std::string_view pageText) {
  std::size_t body = pageText.find("<body");
  if (body == std::string_view::npos) return {};
  std::size_t close = pageText.find('>', body);
  if (close == std::string_view::npos) return {};
  return pageText.substr(0, close + 1);
}

std::string tagAt(const std::string& pageText, std::size_t start) {
  std::size_t close = pageText.find('>', start);
  return pageText.substr(start, close == std::string::npos ? std::string::npos : close - start + 1);
}

void reportUnsplittable(const MergeState& state, bool noSeparator) {
  if (noSeparator) {
    std::cout << "Could not find the separator tag \"<hr>\" in the file \"" << state.pageRef
              << "\". Abort.\n";
  } else {
    std::cout << "Could not find two different separator tags \"<hr>\" in the file \""
              << state.pageRef << "\". Abort.\n";
  }
}

// Records the page the link leads to as merged, unless it was merged before.
bool leadsBack(const std::string& target, MergeState& state) {
  if (state.mergedPages.insert(pageIdentity(target, state)).second) return false;
  std::cout << ">> The next link \"" << target
            << "\" leads back to a page merged before; the chain ends here.\n";
  return true;
}

// Follows the next link of the head, else of the foot. The first page's head
// is written when its link stood in the foot, since its navigation then
// precedes the content. A link back to a merged page ends the chain instead.
enum class ChainStep { kFollowed, kNoNextLink, kLeadsBack };

ChainStep followNextLink(std::string_view head, std::string_view foot, MergeState& state,
                         std::ostream& mergedDoc) {
  std::optional<std::string> target = findNextLink(head);
  const bool inFoot = !target;
  if (inFoot) target = findNextLink(foot);
  if (!target) return ChainStep::kNoNextLink;
  if (leadsBack(*target, state)) return ChainStep::kLeadsBack;
  state.pageRef = *target;
  if (inFoot && state.linksFollowed == 0) mergedDoc << head << std::endl;
  ++state.linksFollowed;
  return ChainStep::kFollowed;
}

void printNote(const std::optional<std::string>& note) {
  if (note) std::cerr << *note;
}

void treatPictures(std::string& body, MergeState& state, const RunSettings& settings) {
  if (settings.getPictures) {
    relocatePictures(body, state);
  } else {
    stripPictures(body);
  }
}

}  // namespace

void mergePage(std::string pageText, MergeState& state, const RunSettings& settings,
               std::ostream& mergedDoc) {
  const Separators separators = findSeparators(pageText);
  if (state.linksFollowed == 0) {
    mergedDoc << kGeneratorComment << std::endl;
    mergedDoc << documentOpening(pageText) << std::endl;
  }
  // Each line goes out in one write: the document is unit-buffered, so every
  // separate piece would cost a system call of its own.
  mergedDoc << "<a name=\"" + state.pageName + "\"></a>\n" << std::flush;

  if (state.separatorTag.empty() && separators.first != std::string::npos) {
    state.separatorTag = tagAt(pageText, separators.first);
  }
  if (separators.first == separators.last) {
    reportUnsplittable(state, separators.first == std::string::npos);
    state.pageRef.clear();
    printNote(unseenNextPageNote(pageText, state));
    return;
  }

  state.pageRef.clear();
  const std::string_view text(pageText);
  const ChainStep step = followNextLink(text.substr(0, separators.first),
                                        text.substr(separators.last), state, mergedDoc);
  const std::optional<std::string> note =
      step == ChainStep::kNoNextLink ? unseenNextPageNote(text, state) : std::nullopt;
  const std::string_view body = text.substr(separators.first, separators.last - separators.first);
  std::string bodyLine = rewriteLinks(body);
  // Relocating pictures builds one more copy of the body; without the page
  // text beside it a large page never needs more than two copies at once.
  std::string().swap(pageText);
  treatPictures(bodyLine, state, settings);
  bodyLine += '\n';
  mergedDoc << bodyLine << std::flush;
  if (state.pageRef.empty()) mergedDoc << state.separatorTag << "\n</body></html>";
  printNote(note);
}

}  // namespace pagequilt
