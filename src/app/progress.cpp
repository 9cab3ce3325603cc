/*
 * Builds the progress line from a run's counts and controls when it is on the screen. progressLine
 * joins the pieces the small formatters make, and ProgressDisplay::show cuts the result to the
 * terminal and draws it. ErasingBuffer calls erase before it forwards text and restore after text
 * that ends a line. onScreen_, line_ and ended_ carry the state between these calls, so repeated
 * erasing or restoring has no effect, and nothing is drawn after end.
 */
#include "app/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace pagequilt {
namespace {

// The width of a terminal that does not say.
constexpr std::size_t kAssumedColumns = 80;
constexpr char kClearToEndOfLine[] = "\033[K";

std::string counted(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string pagesText(const ProgressCounts& counts) {
  if (!counts.pagesExpected) return counted(counts.pagesMerged, "page", "pages");
  // The noun follows the expected number, so one page expected reads "0 of 1 page".
  return std::to_string(counts.pagesMerged) + " of " +
         counted(*counts.pagesExpected, "page", "pages");
}

// "512 bytes", "9.9 KiB", "12 MiB": a decimal below ten of a unit, rounded down
// so that no figure reads as the next unit's 1024.
std::string bytesText(std::int64_t bytes) {
  constexpr std::pair<std::int64_t, const char*> kUnits[] = {{std::int64_t{1} << 30, "GiB"},
                                                             {std::int64_t{1} << 20, "MiB"},
                                                             {std::int64_t{1} << 10, "KiB"}};
  // Units run from largest to smallest, and the first that fits is used.
  for (const auto& [unit, name] : kUnits) {
    if (bytes < unit) continue;
    const std::int64_t whole = bytes / unit;
    if (whole >= 10) return std::to_string(whole) + " " + name;
    // For 10239 bytes, 102390 / 1024 is 99, whose last digit gives "9.9 KiB". The product cannot
    // overflow, because fewer than ten units are left here.
    const std::int64_t tenths = bytes * 10 / unit % 10;
    return std::to_string(whole) + "." + std::to_string(tenths) + " " + name;
  }
  // A negative count shows as 0 bytes; cast to an unsigned type it would become a huge number.
  return counted(static_cast<std::size_t>(bytes < 0 ? 0 : bytes), "byte", "bytes");
}

// "0:05", "12:34", "1:02:03".
std::string durationText(std::chrono::seconds duration) {
  // 3723 seconds split into 1 hour, 62 % 60 = 2 minutes and 3 seconds, shown as "1:02:03".
  const long long total = duration.count();
  const long long hours = total / 3600;
  const long long minutes = total / 60 % 60;
  const long long seconds = total % 60;
  auto twoDigits = [](long long value) { return (value < 10 ? "0" : "") + std::to_string(value); };
  if (hours > 0) return std::to_string(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(seconds);
  return std::to_string(minutes) + ":" + twoDigits(seconds);
}

// The entries still to read, at the pace of those read so far; rounded up,
// and never "0:00" while entries remain.
std::optional<std::chrono::seconds> timeLeft(const ProgressCounts& counts,
                                             std::chrono::milliseconds elapsed) {
  // Keeps the division below from dividing by zero and the unsigned subtraction from wrapping.
  if (counts.entriesRead == 0 || counts.entriesRead >= counts.entriesListed) return std::nullopt;
  const auto remaining = static_cast<long long>(counts.entriesListed - counts.entriesRead);
  const auto read = static_cast<long long>(counts.entriesRead);
  // Both divisions round up: 3 of 10 entries read in 1000 ms leave (7000 + 2) / 3 = 2334 ms, which
  // becomes 3 seconds.
  const long long milliseconds = (elapsed.count() * remaining + read - 1) / read;
  return std::chrono::seconds(std::max(1LL, (milliseconds + 999) / 1000));
}

}  // namespace

std::string progressLine(const ProgressCounts& counts, std::chrono::milliseconds elapsed) {
  std::string line = pagesText(counts);
  if (counts.picturesFetched > 0) {
    line += ", " + counted(counts.picturesFetched, "picture", "pictures");
  }
  line += ", " + bytesText(counts.bytesRead) + " in " +
          durationText(std::chrono::duration_cast<std::chrono::seconds>(elapsed));
  if (const std::optional<std::chrono::seconds> left = timeLeft(counts, elapsed)) {
    line += ", about " + durationText(*left) + " left";
  }
  return line;
}

ProgressCounts progressOf(std::size_t pagesMerged,
                          const std::optional<book::ContentsProgress>& contents,
                          const book::FetchTally& tally, bool merging) {
  ProgressCounts counts;
  counts.pagesMerged = pagesMerged;
  counts.picturesFetched = tally.resources;
  counts.bytesRead = tally.bytes;
  if (contents) {
    counts.pagesExpected = pagesMerged + contents->toCome;
    // Otherwise both entry counts stay 0, timeLeft returns nothing and the line carries no
    // estimate.
    if (merging) {
      counts.entriesListed = contents->firstListed;
      counts.entriesRead = contents->firstRead;
    }
  }
  return counts;
}

ProgressDisplay::ProgressDisplay(std::ostream& terminal, std::function<std::size_t()> columns,
                                 std::function<Clock::time_point()> now)
    : terminal_(terminal), columns_(std::move(columns)), now_(std::move(now)), start_(now_()) {}

void ProgressDisplay::show(const ProgressCounts& counts) {
  const Clock::time_point now = now_();
  // The interval counts only while the line is on the screen; once a message has erased it, the
  // next call draws at once with fresh counts.
  if (ended_ || (onScreen_ && now - drawn_ < kRedrawInterval)) return;
  std::string line =
      progressLine(counts, std::chrono::duration_cast<std::chrono::milliseconds>(now - start_));
  // A line that filled the last column would leave the cursor on the next
  // line on some terminals, and "\r" would then rewrite that one.
  const std::size_t columns = columns_();
  // An unknown width of 0 becomes 80, which leaves room for 79 characters.
  const std::size_t room = (columns > 0 ? columns : kAssumedColumns) - 1;
  if (line.size() > room) line.resize(room);
  draw(line);
  drawn_ = now;
}

void ProgressDisplay::draw(const std::string& line) {
  // Clearing after the text removes what a longer earlier line left behind, without blanking the
  // line first.
  terminal_ << '\r' << line << kClearToEndOfLine << std::flush;
  // Kept as cut, so restore draws it again without asking for the width.
  line_ = line;
  onScreen_ = true;
}

void ProgressDisplay::erase() {
  // A message may arrive in several writes, each of which calls erase. Without this check the
  // second would wipe what the first had put on the line.
  if (!onScreen_) return;
  terminal_ << kErase << std::flush;
  onScreen_ = false;
}

void ProgressDisplay::restore() {
  // line_ is empty until show has drawn something, so messages before that bring up no line.
  if (ended_ || onScreen_ || line_.empty()) return;
  draw(line_);
}

void ProgressDisplay::end() {
  erase();
  ended_ = true;
}

ErasingBuffer::int_type ErasingBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  display_.erase();
  // The target's own result is returned, so that a failed write shows in the stream using this
  // buffer.
  const int_type written = target_.sputc(traits_type::to_char_type(c));
  if (traits_type::to_char_type(c) == '\n') restoreBelow();
  return written;
}

std::streamsize ErasingBuffer::xsputn(const char* text, std::streamsize count) {
  display_.erase();
  const std::streamsize written = target_.sputn(text, count);
  // Only the last character counts. After "a\nb" the line stays off, since drawing it would start
  // with "\r" and overwrite the "b". The check on count keeps an empty write from reading before
  // the text.
  if (count > 0 && text[count - 1] == '\n') restoreBelow();
  return written;
}

// The line written must be on the screen before the progress line is.
void ErasingBuffer::restoreBelow() {
  target_.pubsync();
  display_.restore();
}

bool standardErrorTakesProgress() {
  const char* term = std::getenv("TERM");
  // An unset TERM counts as able to take the line.
  return isatty(STDERR_FILENO) == 1 && !(term != nullptr && std::string_view(term) == "dumb");
}

bool standardOutputIsATerminal() { return isatty(STDOUT_FILENO) == 1; }

std::size_t standardErrorColumns() {
  winsize size{};
  // The 0 returned here makes show fall back on its assumed width.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace pagequilt
