/*
 * Checks what inertText escapes and keeps, and when InertLineBuffer passes text on. A table pairs
 * inputs with exact results, a sweep over short byte strings checks that a second pass changes
 * nothing, and the last test writes to the buffer through a std::ostream.
 */
#include "app/console.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace pagequilt {
namespace {

TEST(InertTextTest, ShowsEveryTerminalControlAsAnEscape) {
  // The texts are std::string so that the NUL case can give its length, 3; as a plain literal it
  // would end after "a". Some literals are split because a hex escape takes in every hex digit
  // that follows, so "\x9b" must end before the "2".
  const struct {
    const char* what;
    std::string text;
    std::string inert;
  } cases[] = {
      {"plain text", "out/out.html", "out/out.html"},
      {"an empty text", "", ""},
      {"a backslash stays", "a\\x1b", "a\\x1b"},
      {"escape, as in a clear screen", "p\x1b[2J.html", "p\\x1b[2J.html"},
      {"bell, backspace, carriage return", std::string("\a\b\r"), "\\x07\\x08\\r"},
      {"tab and newline inside a value", "a\tb\nc", "a\\tb\\nc"},
      {"a NUL byte", std::string("a\0b", 3), "a\\x00b"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"an OSC 52 clipboard write", "\x1b]52;c;aGk=\x07", "\\x1b]52;c;aGk=\\x07"},
      {"UTF-8 text stays", "Gr\xc3\xbc\xc3\x9f \xe2\x80\x94 \xf0\x9f\x93\x96",
       "Gr\xc3\xbc\xc3\x9f \xe2\x80\x94 \xf0\x9f\x93\x96"},
      {"a C1 control in UTF-8 (CSI)",
       "a\xc2\x9b"
       "2J",
       "a\\u009b2J"},
      {"the last C1 control and the first character after them", "\xc2\x9f\xc2\xa0",
       "\\u009f\xc2\xa0"},
      {"a lone CSI byte",
       "a\x9b"
       "2J",
       "a\\x9b2J"},
      {"a windows-1252 byte", "caf\xe9", "caf\\xe9"},
      {"a cut sequence", "\xe2\x80", "\\xe2\\x80"},
      {"an overlong ESC", "\xc0\x9b", "\\xc0\\x9b"},
      {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"a right-to-left override",
       "a\xe2\x80\xae"
       "b",
       "a\\u202eb"},
      {"a bidirectional isolate", "\xe2\x81\xa6", "\\u2066"},
      {"a line separator", "\xe2\x80\xa8", "\\u2028"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.inert, inertText(c.text));
  }
}

// Whatever two or three bytes come, what is written holds nothing a second
// pass would escape: no control and no byte outside well-formed UTF-8.
TEST(InertTextTest, WhatItWritesIsInertItself) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      // Three continuation bytes, the lowest, the highest and one between, and a letter that
      // breaks a sequence off.
      for (const int third : {0x80, 0x9b, 0xbf, 0x41}) {
        std::string text{static_cast<char>(first), static_cast<char>(second),
                         static_cast<char>(third)};
        const std::string inert = inertText(text);
        // This holds only because inertText keeps backslashes; if it escaped them, the second pass
        // would lengthen every escape.
        ASSERT_EQ(inert, inertText(inert)) << first << " " << second << " " << third;
      }
    }
  }
}

TEST(InertLineBufferTest, PassesWholeLinesOnInertAndTheRestAtTheEnd) {
  std::ostringstream target;
  {
    // The inner scope destroys the buffer before the last check, and the stream, declared after
    // it, goes first.
    InertLineBuffer buffer(target);
    std::ostream log(&buffer);
    log << ">> downloaded \"http://h/\x1b[2J\" (HTTP 200 O" << 'K' << ")" << std::endl;
    EXPECT_EQ(">> downloaded \"http://h/\\x1b[2J\" (HTTP 200 OK)\n", target.str());
    // Without a newline this stays in the buffer until its destructor runs, which escapes it but
    // adds no line end.
    log << "cut \r";
  }
  EXPECT_EQ(">> downloaded \"http://h/\\x1b[2J\" (HTTP 200 OK)\ncut \\r", target.str());
}

}  // namespace
}  // namespace pagequilt
