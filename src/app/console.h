// Where book mode's words go. Every message is one line handed over whole:
// say() for standard output (the start, a line per page, the summary;
// nothing with -q), warn() for standard error (errors and warnings), log()
// for the downloads -v shows. When standard error is a terminal, the
// progress line stands at its foot: standard error, and standard output
// when that is a terminal too, take it off the screen while they write a
// line and draw it again below; it goes for good before the summary.
// Elsewhere the words are written as they always were.
//
// Every line is written inert (see inertText): what a page, a server or a
// file name put into a message shows as text and cannot move the cursor,
// clear the screen, set the window's title or the clipboard.
#pragma once

#include <initializer_list>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "app/progress.h"
#include "core/records.h"

namespace pagequilt {

// The text with every byte a terminal could take as a control shown as an
// escape: the C0 controls as "\t", "\n", "\r" or "\x1b", DEL as
// "\x7f", a byte that is not part of well-formed UTF-8 as "\xNN" (a lone
// 0x9b is CSI to a terminal that reads eight bits), and the characters that
// are controls in UTF-8 as "\u009b": the C1 controls U+0080 to U+009F, the
// line and paragraph separators and the bidirectional embeddings, overrides
// and isolates, which reorder what a line shows. Every other character,
// backslash included, is kept as it is.
std::string inertText(std::string_view text);

// Passes whole lines on to another stream, each made inert; a line not
// ended when the buffer goes is passed on then.
class InertLineBuffer : public std::streambuf {
 public:
  explicit InertLineBuffer(std::ostream& target) : target_(target) {}
  ~InertLineBuffer() override;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  void endLine();

  std::ostream& target_;
  std::string line_;
};

class Console {
 public:
  explicit Console(const RunSettings& settings);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // One line on standard output (nothing with -q or --list).
  void say(std::string_view line);
  // One line of a listing on standard output, its fields apart by tabs:
  // what --list prints instead of the run's lines.
  void list(std::initializer_list<std::string_view> fields);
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
  // Puts the progress line at the foot of standard error, when that is a
  // terminal that takes it.
  void takeProgressLine(const RunSettings& settings);

  std::optional<ProgressDisplay> display_;
  std::optional<ErasingBuffer> outBuffer_;
  std::optional<ErasingBuffer> errBuffer_;
  std::ostream quiet_{nullptr};
  std::ostream erasingOut_{nullptr};
  std::ostream erasingErr_{nullptr};
  std::ostream* out_;
  std::ostream* err_;
  std::ostream* listing_;
  std::optional<InertLineBuffer> logBuffer_;
  std::ostream log_{nullptr};
};

}  // namespace pagequilt
