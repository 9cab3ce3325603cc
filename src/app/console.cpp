/*
 * Turns text into a form a terminal shows but does not obey, and picks the stream each kind of
 * message goes to. inertText does the escaping; InertLineBuffer uses it for text that arrives in
 * pieces, and Console for messages handed over whole. The Console constructor depends on its
 * order: the progress display comes first, since it may replace out_ and err_ with erasing
 * streams, then the listing and quiet choices, and last the log buffer, which keeps a reference to
 * the stream err_ points to by then.
 */
#include "app/console.h"

#include <cstdint>
#include <iostream>

namespace pagequilt {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The high half of the byte gives the first digit and the low half the second: 0x9b becomes 9 and
// b. The parameter is unsigned so that both indexes stay within 0 to 15.
void appendByteEscape(std::string& text, unsigned char byte) {
  text += "\\x";
  text += kHexDigits[byte >> 4];
  text += kHexDigits[byte & 0xf];
}

// Four digits, highest first: 0x202e gives 2, 0, 2, e. They are enough because the caller passes
// only what isControlCharacter accepts, at most 0x2069.
void appendCodePointEscape(std::string& text, std::uint32_t codePoint) {
  text += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) text += kHexDigits[(codePoint >> shift) & 0xf];
}

void appendControlEscape(std::string& text, unsigned char byte) {
  if (byte == '\t') {
    text += "\\t";
  } else if (byte == '\n') {
    text += "\\n";
  } else if (byte == '\r') {
    text += "\\r";
  } else {
    appendByteEscape(text, byte);
  }
}

// The characters beyond ASCII that act on a line rather than stand in it.
bool isControlCharacter(std::uint32_t codePoint) {
  return (codePoint >= 0x80 && codePoint <= 0x9f) || codePoint == 0x2028 || codePoint == 0x2029 ||
         (codePoint >= 0x202a && codePoint <= 0x202e) ||
         (codePoint >= 0x2066 && codePoint <= 0x2069);
}

struct Decoded {
  std::uint32_t codePoint = 0;
  std::size_t length = 0;  // 0: no well-formed character starts here
};

// The well-formed UTF-8 character at the start of text: no overlong form,
// no surrogate, nothing above U+10FFFF.
Decoded decodeUtf8(std::string_view text) {
  // The text must not be empty, as this byte is read before any length is checked.
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  std::uint32_t codePoint = 0;
  std::uint32_t lowest = 0;
  // 0xc0 and 0xc1 could only begin overlong forms and 0xf5 upwards only values above U+10FFFF, so
  // they fall through to the empty result, as do stray continuation bytes.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, codePoint = lead & 0x1f, lowest = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, codePoint = lead & 0x0f, lowest = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, codePoint = lead & 0x07, lowest = 0x10000;
  } else {
    return {};
  }
  if (text.size() < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xc0) != 0x80) return {};
    // Each continuation byte adds six bits: e2 80 ae goes from 0x2 to 0x80 to 0x202e.
    codePoint = (codePoint << 6) | (next & 0x3f);
  }
  // The lead byte alone does not rule these out: e0 80 9b would decode to 0x1b, below the 0x800
  // that three bytes are for.
  if (codePoint < lowest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff)) {
    return {};
  }
  return {codePoint, length};
}

}  // namespace

std::string inertText(std::string_view text) {
  std::string inert;
  inert.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == 0x7f) {
      appendControlEscape(inert, byte);
      ++at;
    } else if (byte < 0x80) {
      inert += text[at++];
    } else if (const Decoded decoded = decodeUtf8(text.substr(at)); decoded.length == 0) {
      // Only this one byte is escaped, so a broken lead byte does not swallow a good character
      // after it: e9 41 becomes "\xe9A".
      appendByteEscape(inert, byte);
      ++at;
    } else {
      if (isControlCharacter(decoded.codePoint)) {
        appendCodePointEscape(inert, decoded.codePoint);
      } else {
        inert.append(text.substr(at, decoded.length));
      }
      at += decoded.length;
    }
  }
  return inert;
}

InertLineBuffer::~InertLineBuffer() {
  if (!line_.empty()) target_ << inertText(line_) << std::flush;
}

// The buffer sets up no put area, so single characters arrive here at once. Nothing reaches the
// target before the newline.
InertLineBuffer::int_type InertLineBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char character = traits_type::to_char_type(c);
  if (character == '\n') {
    endLine();
  } else {
    line_ += character;
  }
  return c;
}

std::streamsize InertLineBuffer::xsputn(const char* text, std::streamsize count) {
  for (std::streamsize i = 0; i < count; ++i) overflow(traits_type::to_int_type(text[i]));
  return count;
}

// An unfinished line stays in line_. Passing it on here could split a UTF-8 character, whose
// halves would then be escaped as stray bytes.
int InertLineBuffer::sync() {
  target_.flush();
  return 0;
}

// The newline is written apart from the text, because inertText would turn it into a visible "\n".
void InertLineBuffer::endLine() {
  target_ << inertText(line_) << '\n';
  line_.clear();
}

Console::Console(const RunSettings& settings) : out_(&std::cout), err_(&std::cerr) {
  takeProgressLine(settings);
  // Taken before out_ may turn to quiet_, so that list() still prints when say() is silenced.
  // quiet_ has no buffer and drops what it is given.
  listing_ = out_;
  if (settings.quiet || settings.list) out_ = &quiet_;
  logBuffer_.emplace(*err_);
  log_.rdbuf(&*logBuffer_);
}

void Console::takeProgressLine(const RunSettings& settings) {
  // wget's own messages (-a with -v) would be written into the line.
  if (settings.quiet || (settings.verbose && settings.wgetArgumentsGiven) ||
      !standardErrorTakesProgress()) {
    return;
  }
  display_.emplace(std::cerr, standardErrorColumns);
  // The display must exist first, as both buffers keep a reference to it. It draws on std::cerr
  // itself, not through the erasing stream, which would erase the line again.
  errBuffer_.emplace(*std::cerr.rdbuf(), *display_);
  // Setting a buffer also clears the error state the stream has had since it was built with none.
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

// Members are destroyed in reverse order of declaration, so logBuffer_ can still pass a cut line
// on through the erasing stream. By then finish() has ended the display, and nothing is redrawn
// after it.
Console::~Console() { finish(); }

void Console::say(std::string_view line) { *out_ << inertText(line) << std::endl; }

void Console::list(std::initializer_list<std::string_view> fields) {
  std::string line;
  const char* separator = "";
  for (std::string_view field : fields) {
    // Fields are escaped before they are joined, so a tab inside a field shows as "\t" and cannot
    // pass for a separator.
    line += separator + inertText(field);
    separator = "\t";
  }
  *listing_ << line << std::endl;
}

void Console::warn(std::string_view line) { *err_ << inertText(line) << '\n'; }

std::ostream& Console::log() { return log_; }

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
