/*
 * Checks the progress text, the display that draws it and the stream buffer that makes room for
 * messages, all without a real terminal or clock. The text is checked by a table of counts and
 * times with the exact line expected. The display writes to a string stream and reads a time that
 * the test moves by hand, so each step can compare just the bytes written since the step before,
 * escape sequences included.
 */
#include "app/progress.h"

#include <gtest/gtest.h>

#include <sstream>

namespace pagequilt {
namespace {

using std::chrono::milliseconds;

constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kMiB = kKiB * 1024;
constexpr std::int64_t kGiB = kMiB * 1024;

// The entry counts stay 0, so a line made from these counts has no estimate.
ProgressCounts pages(std::size_t merged, std::optional<std::size_t> expected = std::nullopt) {
  return {.pagesMerged = merged, .pagesExpected = expected};
}

// Pages with contents, its first entries read of those listed.
ProgressCounts pagesAlong(std::size_t merged, std::size_t expected, std::size_t entriesRead,
                          std::size_t entriesListed) {
  return {.pagesMerged = merged,
          .pagesExpected = expected,
          .entriesListed = entriesListed,
          .entriesRead = entriesRead};
}

// Works on its own copy of the counts, as withPictures does, so that calls can be nested to build
// up one case.
ProgressCounts withBytes(ProgressCounts counts, std::int64_t bytes) {
  counts.bytesRead = bytes;
  return counts;
}

ProgressCounts withPictures(ProgressCounts counts, std::size_t pictures) {
  counts.picturesFetched = pictures;
  return counts;
}

TEST(ProgressLineTest, SaysTheCountsAndWhatRemains) {
  // The expected lines pin the rounding. Elapsed time and bytes round down: 999 ms is "0:00", and
  // one byte less than a MiB is "1023 KiB". The estimate rounds up: 57 of 130 entries in 12
  // seconds leave about 15.4 seconds, shown as "0:16".
  const struct {
    const char* what;
    ProgressCounts counts;
    milliseconds elapsed;
    const char* line;
  } cases[] = {
      {"the start", {}, milliseconds(0), "0 pages, 0 bytes in 0:00"},
      {"without contents, no total and no estimate", withBytes(pages(57), 1000),
       milliseconds(12'400), "57 pages, 1000 bytes in 0:12"},
      {"one of each", withPictures(withBytes(pages(1), 1), 1), milliseconds(999),
       "1 page, 1 picture, 1 byte in 0:00"},
      {"with contents, the pages expected and the estimate at the pace so far",
       withPictures(withBytes(pagesAlong(57, 130, 57, 130), 3 * kMiB + 400 * kKiB), 12),
       milliseconds(12'000), "57 of 130 pages, 12 pictures, 3.3 MiB in 0:12, about 0:16 left"},
      {"the pace is that of the contents' first entries: chapters whose sections were not known",
       pagesAlong(30, 60, 3, 10), milliseconds(30'000),
       "30 of 60 pages, 0 bytes in 0:30, about 1:10 left"},
      {"the estimate is rounded up, and never 0:00 while entries remain", pagesAlong(2, 3, 2, 3),
       milliseconds(0), "2 of 3 pages, 0 bytes in 0:00, about 0:01 left"},
      {"no estimate before the first entry is read", pagesAlong(0, 40, 0, 40), milliseconds(5000),
       "0 of 40 pages, 0 bytes in 0:05"},
      {"no estimate once every entry is read", pagesAlong(130, 130, 130, 130), milliseconds(61'000),
       "130 of 130 pages, 0 bytes in 1:01"},
      {"no estimate once the pages are merged (no entries given)",
       withPictures(pages(128, 130), 40), milliseconds(61'000),
       "128 of 130 pages, 40 pictures, 0 bytes in 1:01"},
      {"one page expected", pages(0, 1), milliseconds(0), "0 of 1 page, 0 bytes in 0:00"},
      {"bytes: just below a KiB", withBytes(pages(1), 1023), milliseconds(0),
       "1 page, 1023 bytes in 0:00"},
      {"bytes: a KiB", withBytes(pages(1), kKiB), milliseconds(0), "1 page, 1.0 KiB in 0:00"},
      {"bytes: tenths are rounded down, never to the next unit", withBytes(pages(1), kMiB - 1),
       milliseconds(0), "1 page, 1023 KiB in 0:00"},
      {"bytes: tenths below ten", withBytes(pages(1), 9 * kMiB + kMiB * 99 / 100), milliseconds(0),
       "1 page, 9.9 MiB in 0:00"},
      {"bytes: whole from ten", withBytes(pages(1), 10 * kMiB + kMiB / 2), milliseconds(0),
       "1 page, 10 MiB in 0:00"},
      {"bytes: GiB", withBytes(pages(1), 2 * kGiB + kGiB / 4), milliseconds(0),
       "1 page, 2.2 GiB in 0:00"},
      {"bytes: thousands of GiB", withBytes(pages(1), 3000 * kGiB), milliseconds(0),
       "1 page, 3000 GiB in 0:00"},
      {"an hour and more", pagesAlong(1000, 2000, 1000, 2000), milliseconds(3'723'000),
       "1000 of 2000 pages, 0 bytes in 1:02:03, about 1:02:03 left"},
      {"days are hours", pagesAlong(1, 3, 1, 3), milliseconds(26LL * 3600 * 1000),
       "1 of 3 pages, 0 bytes in 26:00:00, about 52:00:00 left"},
      {"a long estimate from a short time", pagesAlong(1, 100'001, 1, 100'001), milliseconds(1000),
       "1 of 100001 pages, 0 bytes in 0:01, about 27:46:40 left"},
  };
  for (const auto& c : cases) {
    // Names the case in a failure message, since the cases share one EXPECT_EQ.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.line, progressLine(c.counts, c.elapsed));
  }
}

// A display on a terminal of the given width, its clock moved by hand.
struct DisplayOnTerminal {
  // The clock lambda holds this object's address, so the object must stay where it was built; a
  // copy's display would go on reading the first object's time.
  explicit DisplayOnTerminal(std::size_t columns = 80)
      : display(
            screen, [columns] { return columns; }, [this] { return now; }) {}
  // What was written since the last call.
  std::string drawn() {
    // The stream keeps everything written, and seen marks how much of it earlier calls have
    // returned.
    const std::string all = screen.str();
    const std::string fresh = all.substr(seen);
    seen = all.size();
    return fresh;
  }

  // Members are initialised in this order. The display must come last, because its constructor
  // already calls the clock, which reads now.
  std::ostringstream screen;
  std::size_t seen = 0;
  ProgressDisplay::Clock::time_point now;
  ProgressDisplay display;
};

TEST(ProgressDisplayTest, RewritesItsLineAFewTimesASecond) {
  DisplayOnTerminal terminal;
  terminal.display.show(pagesAlong(0, 3, 0, 3));
  EXPECT_EQ("\r0 of 3 pages, 0 bytes in 0:00\033[K", terminal.drawn());
  terminal.now += milliseconds(100);
  terminal.display.show(pagesAlong(1, 3, 1, 3));
  EXPECT_EQ("", terminal.drawn()) << "drawn again too soon";
  // The call that was held back did not count as a draw, so 250 ms have passed since the last one,
  // more than the 200 ms interval.
  terminal.now += milliseconds(150);
  terminal.display.show(pagesAlong(2, 3, 2, 3));
  EXPECT_EQ("\r2 of 3 pages, 0 bytes in 0:00, about 0:01 left\033[K", terminal.drawn());
}

TEST(ProgressDisplayTest, MakesWayForAMessageAndGoesForGoodAtTheEnd) {
  DisplayOnTerminal terminal;
  terminal.display.erase();
  terminal.display.restore();
  EXPECT_EQ("", terminal.drawn()) << "nothing drawn, nothing to take off or put back";
  terminal.display.show(pages(1));
  terminal.drawn();
  // A second erase writes nothing, nor does a second restore: each acts only when it would change
  // what is on the screen.
  terminal.display.erase();
  EXPECT_EQ("\r\033[K", terminal.drawn());
  terminal.display.erase();
  EXPECT_EQ("", terminal.drawn());
  terminal.display.restore();
  EXPECT_EQ("\r1 page, 0 bytes in 0:00\033[K", terminal.drawn()) << "as it was";
  terminal.display.restore();
  EXPECT_EQ("", terminal.drawn()) << "on the screen already";
  // The clock has not moved since the last draw, so only the erase explains why show draws at
  // once.
  terminal.display.erase();
  terminal.display.show(pages(2));
  EXPECT_EQ("\r\033[K\r2 pages, 0 bytes in 0:00\033[K", terminal.drawn())
      << "a line taken off is drawn again at once";
  terminal.display.end();
  terminal.display.restore();
  // Moves past the redraw interval, so that the silence after end cannot come from drawing too
  // soon. The one erase expected below is written by end itself.
  terminal.now += std::chrono::seconds(1);
  terminal.display.show(pages(3));
  EXPECT_EQ("\r\033[K", terminal.drawn());
}

TEST(ProgressDisplayTest, TheLineNeverFillsTheTerminalsWidth) {
  DisplayOnTerminal narrow(20);
  // 20 columns leave room for 19 characters, and the cut falls right after the "12" of "12
  // pictures".
  narrow.display.show(withPictures(pages(57, 130), 12));
  EXPECT_EQ("\r57 of 130 pages, 12\033[K", narrow.drawn());

  DisplayOnTerminal unknown(0);
  // The display took its start time when it was built, so moving the clock now makes the run 1000
  // hours old.
  unknown.now += std::chrono::hours(1000);
  const ProgressCounts big =
      withPictures(withBytes(pagesAlong(1, 100'001, 1, 100'001), 3000 * kGiB), 1'000'000);
  unknown.display.show(big);
  const std::string line = progressLine(big, std::chrono::hours(1000));
  // Without a line longer than 79 characters the comparison below would not show that anything was
  // cut.
  ASSERT_GT(line.size(), 79u);
  EXPECT_EQ("\r" + line.substr(0, 79) + "\033[K", unknown.drawn()) << "80 columns assumed";
}

TEST(ErasingBufferTest, WhatIsWrittenStandsOnItsOwnLineAboveTheProgressLine) {
  DisplayOnTerminal terminal;
  std::ostringstream messages;
  // Messages and progress go to separate streams here, so that each can be checked by itself.
  ErasingBuffer buffer(*messages.rdbuf(), terminal.display);
  std::ostream out(&buffer);
  out << "before any progress\n";
  EXPECT_EQ("", terminal.drawn());
  terminal.display.show(pages(1));
  terminal.drawn();
  // Neither piece ends in a newline, so the progress line stays off, and the second piece finds
  // nothing left to erase.
  out << "ERROR: "
      << "x";
  EXPECT_EQ("\r\033[K", terminal.drawn()) << "taken off once";
  // The newline comes as a single character, through overflow and not xsputn, and must bring the
  // line back as well.
  out << std::endl;
  EXPECT_EQ("\r1 page, 0 bytes in 0:00\033[K", terminal.drawn()) << "put back after the line";
  EXPECT_EQ("before any progress\nERROR: x\n", messages.str());
}

}  // namespace
}  // namespace pagequilt
