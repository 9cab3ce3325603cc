/*
 * Checks page decoding from outside: bytes go in, an encoding name and UTF-8 text come out. One
 * table drives decodePage through the ways an encoding gets picked and through input that is
 * malformed or breaks off, with the expected bytes written as escapes. A second test pins a few
 * labels. The last one pushes mixed bytes through several decoders and reads the result back to
 * show that it is valid UTF-8.
 */
#include "html/encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace pagequilt::html {
namespace {

// Widens ASCII by pairing each character with a zero byte, so 'a' is 61 00 in little endian and 00
// 61 in big endian. No byte order mark is added; the cases prepend their own.
std::string utf16(std::string_view ascii, bool bigEndian) {
  std::string bytes;
  for (char c : ascii) {
    // The braces matter: they list two characters, while parentheses would mean a count of zero
    // copies of c.
    bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return bytes;
}

TEST(EncodingTest, PicksTheEncodingAsBrowsersDo) {
  const std::string link = "<a rel=next href=b.html>\xC3\xA9</a>";
  // In the "invalid UTF-8" case the cut-off F0 9F 98 yields one U+FFFD and FF, ED, A0 and 80 one
  // each, five in all.
  struct Case {
    const char* what;
    std::string bytes;
    std::string contentType;
    std::string encoding;
    std::string utf8;
  } cases[] = {
      {"UTF-8 without a declaration", link, "", "UTF-8", link},
      {"UTF-8 mark", "\xEF\xBB\xBF" + link, "text/html; charset=iso-8859-1", "UTF-8", link},
      {"UTF-16LE mark and a next link", "\xFF\xFE" + utf16("<a rel=next href=b.html>", false), "",
       "UTF-16LE", "<a rel=next href=b.html>"},
      {"UTF-16BE mark", "\xFE\xFF" + utf16("<p>x", true), "", "UTF-16BE", "<p>x"},
      {"Latin-1 without a declaration", "<p>caf\xE9 \x80", "", "windows-1252",
       "<p>caf\xC3\xA9 \xE2\x82\xAC"},
      {"Latin-1 declared", "<meta charset=\"ISO-8859-1\"><p>\xE9", "", "windows-1252",
       "<meta charset=\"ISO-8859-1\"><p>\xC3\xA9"},
      {"declared by http-equiv",
       "<meta http-equiv=Content-Type content='text/html; charset=koi8-r'>\xC1", "", "KOI8-R",
       "<meta http-equiv=Content-Type content='text/html; charset=koi8-r'>\xD0\xB0"},
      {"content without http-equiv declares nothing", "<meta content='charset=koi8-r'>\xC1", "",
       "windows-1252", "<meta content='charset=koi8-r'>\xC3\x81"},
      {"Content-Type over the page's own", "<meta charset=utf-8>\xE9",
       "text/html;charset=\"latin1\"", "windows-1252", "<meta charset=utf-8>\xC3\xA9"},
      {"a declaration in a comment counts not", "<!-- <meta charset=koi8-r> -->\xE9", "",
       "windows-1252", "<!-- <meta charset=koi8-r> -->\xC3\xA9"},
      {"a declared UTF-16 is read as UTF-8", "<meta charset=utf-16>\xC3\xA9", "", "UTF-8",
       "<meta charset=utf-16>\xC3\xA9"},
      {"a bogus label", "<meta charset=no-such-thing>\xE9", "text/html; charset=bogus",
       "windows-1252", "<meta charset=no-such-thing>\xC3\xA9"},
      {"a declaration past 1024 bytes counts not", std::string(1024, ' ') + "<meta charset=koi8-r>",
       "", "UTF-8", std::string(1024, ' ') + "<meta charset=koi8-r>"},
      {"UTF-8 cut off in a character", "<meta charset=utf-8>caf\xC3", "", "UTF-8",
       "<meta charset=utf-8>caf\xEF\xBF\xBD"},
      {"invalid UTF-8", "<meta charset=utf-8>\xF0\x9F\x98\xFF\xED\xA0\x80", "", "UTF-8",
       "<meta charset=utf-8>\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"UTF-16 cut off in a code unit and a lone surrogate",
       std::string("\xFF\xFE"
                   "a\0\x00\xD8z",
                   7),
       "", "UTF-16LE", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"Shift_JIS cut off in a character", "<meta charset=shift_jis>\x82\xA0\x82", "", "Shift_JIS",
       "<meta charset=shift_jis>\xE3\x81\x82\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DecodedPage page = decodePage(c.bytes, c.contentType);
    EXPECT_EQ(c.encoding, page.encoding);
    EXPECT_EQ(c.utf8, page.utf8);
  }
}

TEST(EncodingTest, LabelsMapAsTheEncodingStandardSays) {
  EXPECT_EQ("windows-1252", encodingForLabel(" US-ASCII "));
  EXPECT_EQ("windows-1252", encodingForLabel("latin1"));
  EXPECT_EQ("UTF-8", encodingForLabel("utf8"));
  EXPECT_EQ("windows-1254", encodingForLabel("iso-8859-9"));
  // A label outside the standard's table gives an empty name, not an error.
  EXPECT_EQ("", encodingForLabel("utf-7"));
}

TEST(EncodingTest, AnyBytesDecodeAsValidUtf8) {
  std::string bytes;
  // 7919 is odd, so each run of 256 steps hits every byte value once, 16 times over in 4096 bytes.
  // The first two bytes are 00 EF, which is no byte order mark, so the Content-Type stays in
  // charge.
  for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 7919) % 256);
  for (const char* label : {"", "text/html; charset=utf-8", "text/html; charset=euc-jp",
                            "text/html; charset=utf-16be", "text/html; charset=iso-2022-jp"}) {
    SCOPED_TRACE(label);
    const DecodedPage page = decodePage(bytes, label);
    // Any invalid sequence left in the text would turn into U+FFFD on this second pass and make
    // the two strings differ.
    const DecodedPage again = decodePage(page.utf8, "text/html; charset=utf-8");
    EXPECT_EQ(page.utf8, again.utf8) << "the decoded text is valid UTF-8";
  }
}

}  // namespace
}  // namespace pagequilt::html
