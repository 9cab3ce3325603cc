#include "book/epub/xml_writer.h"

#include <gtest/gtest.h>

namespace pagequilt::book {
namespace {

// XML takes the text as it stands but for what it has no character for:
// control characters go, carriage returns become line feeds, and bytes that
// are no UTF-8 become U+FFFD, wherever they stand in a run of plain text.
TEST(XmlWriterTest, TextKeepsOnlyCharactersXmlAllows) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain text\tand\nlines", "plain text\tand\nlines"},
      {"a\rb\r\nc\r", "a\nb\nc\n"},
      {"\r\n\r\n", "\n\n"},
      {std::string("a\0b\x01\x1f"
                   "c\x7f",
                   7),
       "abc\x7f"},
      {"caf\xc3\xa9 \xe2\x80\x94 ok", "caf\xc3\xa9 \xe2\x80\x94 ok"},
      {"bad \xff byte, cut \xc3", "bad \xef\xbf\xbd byte, cut \xef\xbf\xbd"},
      {"\xef\xbf\xbe not a character", " not a character"},
  };
  for (const auto& [text, kept] : cases) EXPECT_EQ(kept, xmlCharacters(text)) << text;
}

}  // namespace
}  // namespace pagequilt::book
