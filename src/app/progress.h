// Progress a person can read while a book is made: the run's counts and the
// time it has taken as one short line, and a display that keeps that line at
// the foot of a terminal, rewritten in place a few times a second and taken
// off the screen before anything else is written there. The line is plain
// ASCII, so that its length in bytes is its width on the screen.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>

#include "book/order/page_fetch.h"
#include "book/order/reading_order.h"

namespace pagequilt {

struct ProgressCounts {
  std::size_t pagesMerged = 0;
  // The pages the book will hold by the manual's contents: those merged and
  // those it lists that are still to come; nothing without a contents page.
  std::optional<std::size_t> pagesExpected;
  std::size_t picturesFetched = 0;
  std::int64_t bytesRead = 0;
  // The way done while pages are merged: the entries of the contents as
  // first read, and of them those read (see book::ContentsProgress).
  std::size_t entriesListed = 0;
  std::size_t entriesRead = 0;
};

// "57 of 130 pages, 12 pictures, 3.4 MiB in 0:12, about 0:15 left": the
// pictures once there are any; the estimate, at the pace of the entries
// read so far, once one has been read and while others remain.
std::string progressLine(const ProgressCounts& counts, std::chrono::milliseconds elapsed);

// The counts of a book-mode run: the pages merged, how far the reading has
// come through the contents, what was fetched; the contents' entries, for
// the estimate, only while pages are merged.
ProgressCounts progressOf(std::size_t pagesMerged,
                          const std::optional<book::ContentsProgress>& contents,
                          const book::FetchTally& tally, bool merging);

// Keeps the progress line on a terminal: "\r", the line cut to the
// terminal's width, then clear to the end of the line.
class ProgressDisplay {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kRedrawInterval{200};
  // Takes the line off the screen: back to the line's start, then clear.
  static constexpr char kErase[] = "\r\033[K";

  // columns: the terminal's width now (0 when unknown); now: the clock, whose
  // time at construction is the start of the run.
  ProgressDisplay(std::ostream& terminal, std::function<std::size_t()> columns,
                  std::function<Clock::time_point()> now = Clock::now);

  // Draws the line for the counts, unless it was drawn less than
  // kRedrawInterval ago and is still on the screen.
  void show(const ProgressCounts& counts);
  // Takes the line off the screen, so that a message stands where it stood.
  void erase();
  // Draws the line taken off again, as it was, below the message.
  void restore();
  // Takes the line off the screen for good: show and restore draw nothing more.
  void end();

 private:
  void draw(const std::string& line);

  std::ostream& terminal_;
  std::function<std::size_t()> columns_;
  std::function<Clock::time_point()> now_;
  Clock::time_point start_;
  Clock::time_point drawn_;
  std::string line_;  // as drawn last
  bool onScreen_ = false;
  bool ended_ = false;
};

// Passes what is written on to another stream buffer, the display's line
// taken off the screen first and drawn again after each line written.
class ErasingBuffer : public std::streambuf {
 public:
  ErasingBuffer(std::streambuf& target, ProgressDisplay& display)
      : target_(target), display_(display) {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override { return target_.pubsync(); }

 private:
  void restoreBelow();

  std::streambuf& target_;
  ProgressDisplay& display_;
};

// Standard error is a terminal that can take the line back (not TERM=dumb).
bool standardErrorTakesProgress();
bool standardOutputIsATerminal();
// The width of the terminal on standard error; 0 when it does not say.
std::size_t standardErrorColumns();

}  // namespace pagequilt
