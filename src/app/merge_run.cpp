#include "app/merge_run.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <utility>

#include "app/work_dirs.h"
#include "core/command.h"
#include "core/constants.h"
#include "core/file_io.h"
#include "core/interruption.h"
#include "core/url.h"
#include "fetch/page_source.h"
#include "fetch/wget.h"
#include "merge/page_merge.h"
#include "pictures/picture_gather.h"

namespace pagequilt {
namespace {

void printSummary(const MergeState& state, const std::string& documentPath) {
  std::cout << "\n>> Merged " << state.linksFollowed + 1 << " files.\n"
            << ">> Written to \"" << documentPath << "\"\n";
}

// Runs the page loop; false when a fatal error ended it (its message written).
bool mergeChain(MergeState& state, const RunSettings& settings, const Wget& wget,
                std::ofstream& mergedDoc, const std::string& documentPath) {
  // Every later page is recorded as merged when the link to it is followed.
  if (!state.pageRef.empty()) state.mergedPages.insert(pageIdentity(state.pageRef, state));
  while (!state.pageRef.empty()) {
    if (!resolvePage(state, wget)) return false;
    std::optional<std::string> pageText = readWholeFile(state.pageRef);
    if (!pageText) return false;
    mergePage(std::move(*pageText), state, settings, mergedDoc);
    if (!mergedDoc) {
      std::cerr << "ERROR: Could not write to file \"" << documentPath << "\". Exit.\n";
      return false;
    }
  }
  return true;
}

}  // namespace

int runMerge(const RunSettings& settings, const std::string& startReference) {
  if (!makeWorkDirs()) return 1;

  MergeState state;
  state.pageRef = startReference;
  std::cout << ">> starting with \"" << state.pageRef << "\"\n"
            << ">> getting html files...\n";

  const std::string documentPath = joinPath(kOutputDir, settings.outputFileName, kPathSeparator);
  // Only a document the run creates; a name that leads out of out/ may name a
  // file of the user's.
  if (!pathExists(documentPath)) interruption::removeOnInterrupt(documentPath);
  std::ofstream mergedDoc(documentPath);
  if (!mergedDoc) {
    std::cerr << "ERROR: Could not open file \"" << documentPath << "\" for writing. Exit.\n";
    return 1;
  }
  mergedDoc << std::unitbuf;

  ShellCommandRunner shell;
  const Wget wget(shell, settings.wgetArguments);
  if (!mergeChain(state, settings, wget, mergedDoc, documentPath)) return 1;

  if (settings.getPictures) gatherPictures(state, wget);
  interruption::keep(documentPath);
  removeTempDir(shell);
  printSummary(state, documentPath);
  return 0;
}

}  // namespace pagequilt
