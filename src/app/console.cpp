#include "app/console.h"

#include <iostream>

namespace pagequilt {

Console::Console(const RunSettings& settings) : out_(&std::cout), err_(&std::cerr) {
  if (settings.quiet) out_ = &quiet_;
  // wget's own messages (-a with -v) would be written into the line.
  if (settings.quiet || (settings.verbose && settings.wgetArgumentsGiven) ||
      !standardErrorTakesProgress()) {
    return;
  }
  display_.emplace(std::cerr, standardErrorColumns);
  errBuffer_.emplace(*std::cerr.rdbuf(), *display_);
  erasingErr_.rdbuf(&*errBuffer_);
  err_ = &erasingErr_;
  if (standardOutputIsATerminal()) {
    outBuffer_.emplace(*std::cout.rdbuf(), *display_);
    erasingOut_.rdbuf(&*outBuffer_);
    out_ = &erasingOut_;
  }
  // As std::cerr does: what was said on standard output comes first.
  erasingErr_.tie(out_);
}

Console::~Console() { finish(); }

void Console::say(std::string_view line) { *out_ << line << std::endl; }

void Console::warn(std::string_view line) { *err_ << line << '\n'; }

std::ostream& Console::log() { return *err_; }

void Console::show(const ProgressCounts& counts) {
  if (display_) display_->show(counts);
}

void Console::finish() {
  if (display_) display_->end();
}

std::string Console::interruptionMessage(const std::string& message) const {
  return display_ ? ProgressDisplay::kErase + message : message;
}

}  // namespace pagequilt
