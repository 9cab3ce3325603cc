/*
 * Records each command line and returns 0 or 4 without starting a process; wordexp does the word
 * splitting.
 */
#include "support/recording_runner.h"

#include <wordexp.h>

namespace pagequilt::test {

int RecordingRunner::run(const std::string& commandLine) {
  commandLines.push_back(commandLine);
  const bool fails =
      !failWhenHolding.empty() && commandLine.find(failWhenHolding) != std::string::npos;
  return fails ? 4 : 0;
}

std::vector<std::string> argumentsOf(const std::string& commandLine) {
  wordexp_t words;
  // WRDE_UNDEF makes an undefined variable an error, giving an empty list; set variables and globs
  // are still expanded.
  if (wordexp(commandLine.c_str(), &words, WRDE_NOCMD | WRDE_UNDEF) != 0) return {};
  std::vector<std::string> arguments(words.we_wordv, words.we_wordv + words.we_wordc);
  wordfree(&words);
  return arguments;
}

}  // namespace pagequilt::test
