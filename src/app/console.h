// Where book mode's words go. Every message is one line handed over whole:
// say() for standard output (the start, a line per page, the summary;
// nothing with -q), warn() for standard error (errors and warnings), log()
// for the downloads -v shows. When standard error is a terminal, the
// progress line stands at its foot: standard error, and standard output
// when that is a terminal too, take it off the screen while they write a
// line and draw it again below; it goes for good before the summary.
// Elsewhere the words are written as they always were.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "app/progress.h"
#include "core/records.h"

namespace pagequilt {

class Console {
 public:
  explicit Console(const RunSettings& settings);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // One line on standard output.
  void say(std::string_view line);
  // One line on standard error.
  void warn(std::string_view line);
  // Standard error as a stream of whole lines, for a module that reports
  // as it goes (the HTTP client's -v lines).
  std::ostream& log();

  void show(const ProgressCounts& counts);
  // The progress line goes for good, before the summary.
  void finish();
  // What an interruption writes: on a line of its own.
  std::string interruptionMessage(const std::string& message) const;

 private:
  std::optional<ProgressDisplay> display_;
  std::optional<ErasingBuffer> outBuffer_;
  std::optional<ErasingBuffer> errBuffer_;
  std::ostream quiet_{nullptr};
  std::ostream erasingOut_{nullptr};
  std::ostream erasingErr_{nullptr};
  std::ostream* out_;
  std::ostream* err_;
};

}  // namespace pagequilt
