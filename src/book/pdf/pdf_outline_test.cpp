/*
 * Builds a small PDF in memory, runs outlineUpdate on it and reads the result back through the new
 * cross-reference section, so wrong offsets fail as well as wrong objects. skiaLikePdf makes the
 * input, readerOf serves it by ranges, and newObjects takes the updated file apart. Further tests
 * cover files that have to be refused, with the exact messages, and the encoding of titles.
 */
#include "book/pdf/pdf_outline.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace pagequilt::book {
namespace {

// A PDF laid out as Chromium's Skia writes one: numbered objects, a
// cross-reference table, a trailer; the destinations in the catalog's
// /Dests dictionary, named after the links' percent-encoded fragments.
std::string skiaLikePdf(const std::string& trailerExtra = "") {
  // An object's number is its place in the list plus one, and the references in the texts rely on
  // that. The catalog holds a nested dictionary and a string with escaped brackets and ">>", so a
  // search that stopped at the first ">>" would cut it short.
  const std::vector<std::string> objects = {
      "<</Title (Manual)>>",
      "<</Type /Page\n/Parent 3 0 R>>",
      "<</Type /Pages\n/Kids [2 0 R]\n/Count 1>>",
      "<</index.html [2 0 R /XYZ 0 842 0]\n/guide#2Fintro.html [2 0 R /XYZ 0 800 0]\n"
      "/caf#25C3#25A9 [2 0 R /XYZ 0 700 0]>>",
      "<</Type /Catalog\n/Pages 3 0 R\n/Dests 4 0 R\n/MarkInfo <</Type /MarkInfo\n"
      "/Marked true>>\n/Lang (en \\(GB\\) >>)>>",
  };
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // The table counts one entry more than there are objects, for the free object 0: "0 6" for five
  // objects.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    const std::string digits = std::to_string(offset);
    pdf += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
  }
  // /Size and the references to the catalog and the info are fixed numbers and have to change with
  // the list above. trailerExtra lands inside the dictionary. No line break follows "%%EOF", so
  // the update has to bring its own.
  pdf += "trailer\n<</Size 6\n/Root 5 0 R\n/Info 1 0 R" + trailerExtra + ">>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF";
  return pdf;
}

PdfReader readerOf(const std::string& bytes) {
  // Captures the bytes by reference, so the string must outlive the reader. The check gives an
  // empty result at or behind the end, where substr would throw once the offset passes the size.
  return [&bytes](std::uint64_t offset, std::size_t size) {
    return offset >= bytes.size() ? std::string() : bytes.substr(offset, size);
  };
}

// The objects of the file by number, each the last version of it, found
// through the last cross-reference section as a PDF reader finds them.
std::map<int, std::string> newObjects(const std::string& pdf) {
  // Reads only the last section and does not follow /Prev, so the map holds just what the update
  // wrote.
  std::map<int, std::string> objects;
  const std::size_t startxref = pdf.rfind("startxref\n");
  std::size_t at = std::stoul(pdf.substr(startxref + 10));
  EXPECT_EQ("xref\n", pdf.substr(at, 5));
  at += 5;
  while (pdf.compare(at, 7, "trailer") != 0) {
    const std::size_t lineEnd = pdf.find('\n', at);
    const std::string header = pdf.substr(at, lineEnd - at);
    const int first = std::stoi(header);
    const int count = std::stoi(header.substr(header.find(' ')));
    at = lineEnd + 1;
    // Moves through the entries 20 bytes at a time; an entry of another length would put the next
    // offset or header out of step.
    for (int i = 0; i < count; ++i, at += 20) {
      const std::size_t offset = std::stoul(pdf.substr(at, 10));
      // Expects generation 0, which holds for the objects of this PDF.
      const std::string start = std::to_string(first + i) + " 0 obj\n";
      EXPECT_EQ(start, pdf.substr(offset, start.size())) << "the table points at the object";
      const std::size_t end = pdf.find("endobj", offset);
      // Keeps the line break before "endobj", which is why the expected texts end in ">>\n".
      objects[first + i] = pdf.substr(offset + start.size(), end - offset - start.size());
    }
  }
  return objects;
}

TEST(PdfOutlineTest, TheOutlineNestsAsTheContentsAndLeadsToChromiumsDestinations) {
  const std::string pdf = skiaLikePdf();
  // The anchors are the decoded ids, while the PDF spells two of them with "#2F" and "#25C3#25A9";
  // the last one has no destination at all.
  const std::vector<ContentsEntry> entries = {{"index.html", "Manual", 0},
                                              {"guide/intro.html", "Intro", 1},
                                              {"café", "Café", 1},
                                              {"missing.html", "Gone", 0}};
  const PdfUpdate update = outlineUpdate(readerOf(pdf), pdf.size(), entries);
  ASSERT_EQ("", update.failure);
  const std::string updated = pdf + update.bytes;
  std::map<int, std::string> objects = newObjects(updated);
  ASSERT_EQ(6u, objects.size()) << "the catalog, the root, four entries";
  // The root is the first free number (the old /Size), the entries follow.
  EXPECT_NE(std::string::npos, objects[5].find("/Outlines 6 0 R"));
  EXPECT_NE(std::string::npos, objects[5].find("/PageMode /UseOutlines"));
  // What the catalog held before has to survive, including the parts behind the nested
  // dictionary's ">>".
  for (const char* kept : {"/Pages 3 0 R", "/Dests 4 0 R", "/Marked true>>", "(en \\(GB\\) >>)"}) {
    EXPECT_NE(std::string::npos, objects[5].find(kept)) << kept;
  }
  // Only "Manual" and "Gone" are at the top level, objects 7 and 10, so the count is 2 and not 4.
  EXPECT_EQ("<</Type /Outlines\n/First 7 0 R\n/Last 10 0 R\n/Count 2>>\n", objects[6]);
  EXPECT_EQ(
      "<</Title <FEFF004D0061006E00750061006C>\n/Parent 6 0 R\n/Next 10 0 R\n/Dest "
      "/index.html\n/First 8 0 R\n/Last 9 0 R\n/Count -2>>\n",
      objects[7]);
  EXPECT_EQ(
      "<</Title <FEFF0049006E00740072006F>\n/Parent 7 0 R\n/Next 9 0 R\n/Dest "
      "/guide#2Fintro.html>>\n",
      objects[8]);
  EXPECT_EQ("<</Title <FEFF00430061006600E9>\n/Parent 7 0 R\n/Prev 8 0 R\n/Dest /caf#25C3#25A9>>\n",
            objects[9]);
  EXPECT_EQ("<</Title <FEFF0047006F006E0065>\n/Parent 6 0 R\n/Prev 7 0 R>>\n", objects[10])
      << "no destination where Chromium wrote none";
  const std::string trailer = updated.substr(updated.rfind("trailer"));
  // The old size of 6 plus the root and four entries.
  EXPECT_NE(std::string::npos, trailer.find("/Size 11"));
  EXPECT_NE(std::string::npos, trailer.find("/Root 5 0 R"));
  EXPECT_NE(std::string::npos, trailer.find("/Info 1 0 R"));
  // The first "xref" followed by a line break is the original table, since "startxref" comes after
  // it.
  EXPECT_NE(std::string::npos, trailer.find("/Prev " + std::to_string(pdf.find("xref\n"))));
  EXPECT_TRUE(updated.ends_with("%%EOF\n"));
}

TEST(PdfOutlineTest, ADeeperEntryThanItsPlaceAllowsHangsUnderTheLastOne) {
  const std::string pdf = skiaLikePdf();
  const PdfUpdate update =
      outlineUpdate(readerOf(pdf), pdf.size(), {{"a", "A", 0}, {"b", "B", 3}, {"c", "C", 0}});
  ASSERT_EQ("", update.failure);
  std::map<int, std::string> objects = newObjects(pdf + update.bytes);
  // A, B and C are objects 7, 8 and 9. B asks for depth 3 but only A is open, so it goes under A;
  // C returns to the root, which therefore counts two children.
  EXPECT_NE(std::string::npos, objects[8].find("/Parent 7 0 R"));
  EXPECT_NE(std::string::npos, objects[9].find("/Parent 6 0 R"));
  EXPECT_NE(std::string::npos, objects[6].find("/Count 2"));
}

TEST(PdfOutlineTest, WhatIsNoWholePdfOrNotOfChromiumsKindIsSaidSo) {
  const std::string whole = skiaLikePdf();
  const struct {
    const char* what;
    std::string bytes;
    // nullptr means that notAPdf accepts the file. The last two rows are such cases: whole PDFs by
    // header and end marker, yet of a form outlineUpdate does not handle.
    const char* notAPdf;
    const char* noOutline;
  } cases[] = {
      {"empty", "", "the PDF is empty", "the PDF has no cross-reference table"},
      {"no header", "<html></html>", "the file written is not a PDF",
       "the PDF has no cross-reference table"},
      {"cut short", whole.substr(0, whole.size() / 2), "the PDF is cut short",
       "the PDF has no cross-reference table"},
      {"an update of its own already", skiaLikePdf("\n/Prev 9"), nullptr,
       "the PDF has a trailer of a kind this tool does not update"},
      {"a cross-reference stream",
       "%PDF-1.5\n1 0 obj\n<</Type /XRef>>\nendobj\nstartxref\n9\n%%EOF", nullptr,
       "the PDF has no cross-reference table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<std::string> fault = notAPdf(readerOf(c.bytes), c.bytes.size());
    EXPECT_EQ(c.notAPdf ? std::optional<std::string>(c.notAPdf) : std::nullopt, fault);
    const PdfUpdate update = outlineUpdate(readerOf(c.bytes), c.bytes.size(), {{"a", "A", 0}});
    EXPECT_EQ(c.noOutline, update.failure);
    // A failure must come with no bytes, so that a caller has nothing half made to append.
    EXPECT_EQ("", update.bytes);
  }
}

TEST(PdfOutlineTest, TitlesAreUtf16WithTheirByteOrderMark) {
  // The literal "\xFF" is kept apart from "a", because a hex escape would take the "a" as another
  // digit. A surrogate written as three bytes gives one U+FFFD, as it is passed over whole; C0 AF
  // gives two, as neither byte can begin a sequence.
  const struct {
    const char* utf8;
    const char* pdf;
  } cases[] = {
      {"", "<FEFF>"},
      {"A(b)\\", "<FEFF0041002800620029005C>"},
      {"\xC3\xA9", "<FEFF00E9>"},
      {"\xE2\x82\xAC", "<FEFF20AC>"},
      {"\xF0\x9F\x98\x80", "<FEFFD83DDE00>"},
      {"\xFF"
       "a",
       "<FEFFFFFD0061>"},
      {"\xC3", "<FEFFFFFD>"},
      {"\xED\xA0\x80", "<FEFFFFFD>"},
      {"\xC0\xAF", "<FEFFFFFDFFFD>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(c.pdf, pdfTextString(c.utf8));
  }
}

}  // namespace
}  // namespace pagequilt::book
