/*
 * Checks a finished PDF and builds the bytes that, appended to it, give it an outline.
 * outlineUpdate finds the trailer in the file's tail, follows it through PdfObjects to the catalog
 * and the destinations, and has outlineTree turn the entries' depths into parents and children. It
 * then writes the outline objects, a replacement catalog, a cross-reference section and a trailer.
 * Offsets are counted from fileSize, so the bytes fit only directly after the original ones. The
 * dictionary helpers return views, so the text they were given must outlive them.
 */
#include "book/pdf/pdf_outline.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string_view>

#include "core/uri.h"

namespace pagequilt::book {
namespace {

// How far from the end the trailer is looked for, and the most an object
// this reads may hold (the destinations of a long book run to megabytes).
constexpr std::size_t kTailBytes = 4096;
constexpr std::size_t kObjectChunk = 1 << 16;
constexpr std::size_t kLargestObject = std::size_t{256} << 20;

bool isWhite(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool isDelimiter(char c) {
  return std::string_view("()<>[]{}/%").find(c) != std::string_view::npos;
}

bool isRegular(char c) { return !isWhite(c) && !isDelimiter(c); }

std::size_t skipWhite(std::string_view text, std::size_t at) {
  while (at < text.size() && isWhite(text[at])) ++at;
  return at;
}

// The whole number at `at` (after white space); `at` moves past it.
std::optional<std::uint64_t> numberAt(std::string_view text, std::size_t& at) {
  at = skipWhite(text, at);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
  // An unsigned from_chars takes no sign and reports a missing number or one too large for 64
  // bits, so both of these come back as nothing.
  if (error != std::errc()) return std::nullopt;
  at = static_cast<std::size_t>(end - text.data());
  return value;
}

// Where the key (a name such as "/Root") stands in the dictionary text, as a
// whole name; npos when it does not.
std::size_t keyAt(std::string_view dictionary, std::string_view key) {
  for (std::size_t at = dictionary.find(key); at != std::string_view::npos;
       at = dictionary.find(key, at + 1)) {
    const std::size_t end = at + key.size();
    // The character after the key decides whether the name ends there: "/Dest" is not found in
    // "/Dests 4 0 R". The result is the position behind the key, where its value starts: for
    // "/Size 6" it is 5, and numberAt then skips the space and reads 6.
    if (end == dictionary.size() || !isRegular(dictionary[end])) return end;
  }
  return std::string_view::npos;
}

struct Reference {
  std::uint64_t object = 0;
  std::uint64_t generation = 0;
};

// Reads "5 0 R" after the key as object 5, generation 0. A value that is not a reference, such as
// a dictionary written in place, gives nothing, just as a missing key does.
std::optional<Reference> referenceAfter(std::string_view dictionary, std::string_view key) {
  std::size_t at = keyAt(dictionary, key);
  if (at == std::string_view::npos) return std::nullopt;
  const std::optional<std::uint64_t> object = numberAt(dictionary, at);
  const std::optional<std::uint64_t> generation = numberAt(dictionary, at);
  at = skipWhite(dictionary, at);
  if (!object || !generation || at >= dictionary.size() || dictionary[at] != 'R') {
    return std::nullopt;
  }
  return Reference{*object, *generation};
}

std::string referenceText(const Reference& reference) {
  return std::to_string(reference.object) + " " + std::to_string(reference.generation) + " R";
}

// The text between the dictionary's "<<" at `open` and its own ">>".
std::optional<std::string_view> dictionaryAt(std::string_view text, std::size_t open) {
  int depth = 0;
  // Nested dictionaries raise and lower depth, so in "<</A <</B 1>>/C 2>>" the first ">>" only
  // brings it from 2 to 1 and the second one ends the text. Both characters of a bracket pair are
  // stepped over, so that the second is not taken for the start of another pair.
  for (std::size_t at = open; at + 1 < text.size(); ++at) {
    if (text[at] == '<' && text[at + 1] == '<') {
      ++depth;
      ++at;
    } else if (text[at] == '>' && text[at + 1] == '>') {
      if (--depth == 0) return text.substr(open + 2, at - open - 2);
      ++at;
    } else if (text[at] == '(') {
      // A string may hold brackets of any kind.
      int strings = 0;
      // Starts on the opening bracket itself, which brings strings to 1. Balanced inner brackets
      // are counted and a backslash hides the character after it, so "(en \(GB\) >>)" is passed as
      // one string and its ">>" closes nothing. A string that never ends uses up the text, and the
      // result is nothing.
      for (; at < text.size(); ++at) {
        if (text[at] == '\\') {
          ++at;
        } else if (text[at] == '(') {
          ++strings;
        } else if (text[at] == ')' && --strings == 0) {
          break;
        }
      }
    }
  }
  return std::nullopt;
}

// Finds objects by number through one cross-reference table and does not follow /Prev, which is
// why outlineUpdate turns away a trailer that has it. The reader is held by reference and must
// outlive this object.
class PdfObjects {
 public:
  PdfObjects(const PdfReader& read, std::uint64_t xrefOffset) : read_(read), xref_(xrefOffset) {}

  // Where the object starts, from the cross-reference table.
  std::optional<std::uint64_t> offsetOf(std::uint64_t object) const {
    std::uint64_t at = xref_;
    std::string header = read_(at, 5);
    if (header != "xref\n" && header != "xref\r" && header != "xref ") return std::nullopt;
    // Steps over "xref" alone; numberAt skips the white space after it.
    at += 4;
    while (true) {
      // Each pass reads one subsection's header, the first object number and the count, and moves
      // to its first entry. Behind the last subsection stands "trailer", where no number can be
      // read, so an object that is not listed ends the loop there.
      const std::string line = read_(at, 64);
      std::size_t position = 0;
      const std::optional<std::uint64_t> first = numberAt(line, position);
      const std::optional<std::uint64_t> count = numberAt(line, position);
      if (!first || !count) return std::nullopt;
      position = skipWhite(line, position);
      at += position;
      if (object >= *first && object < *first + *count) {
        // Entries are 20 bytes each, so one can be reached without reading those before it: in a
        // subsection starting at 0, object 5 is 100 bytes in. Character 17, after ten digits, a
        // space, five digits and a space, is "n" for an object in use; a free entry gives nothing.
        const std::string entry = read_(at + 20 * (object - *first), 20);
        std::size_t start = 0;
        const std::optional<std::uint64_t> offset = numberAt(entry, start);
        if (!offset || entry.size() < 18 || entry[17] != 'n') return std::nullopt;
        return offset;
      }
      at += 20 * *count;
    }
  }

  // The object's body, between "N G obj" and "endobj".
  std::optional<std::string> body(std::uint64_t object) const {
    const std::optional<std::uint64_t> offset = offsetOf(object);
    if (!offset) return std::nullopt;
    std::string text;
    std::size_t end = std::string::npos;
    // Reads 65536 bytes at a time until "endobj" turns up, so an object of 150000 bytes takes
    // three reads. An empty chunk means the file ended first, and the size limit stops a search
    // that finds no end.
    while (end == std::string::npos && text.size() < kLargestObject) {
      const std::string chunk = read_(*offset + text.size(), kObjectChunk);
      if (chunk.empty()) return std::nullopt;
      // "endobj" may be split between two chunks, so the search starts again six characters before
      // the new one.
      const std::size_t searchFrom = text.size() < 6 ? 0 : text.size() - 6;
      text += chunk;
      end = text.find("endobj", searchFrom);
    }
    const std::string expected = std::to_string(object) + " ";
    const std::size_t obj = text.find("obj");
    // The text must start with the object's own number, which catches a table that points
    // elsewhere. If no "obj" comes before "endobj", the first one found is the one inside
    // "endobj", behind end, and the object is refused.
    if (end == std::string::npos || !text.starts_with(expected) || obj > end) return std::nullopt;
    return text.substr(obj + 3, end - obj - 3);
  }

 private:
  const PdfReader& read_;
  std::uint64_t xref_;
};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A name's bytes: "#2F" is "/".
std::string decodedName(std::string_view name) {
  std::string bytes;
  for (std::size_t at = 0; at < name.size(); ++at) {
    // A "#" without two hex digits after it stays as it is.
    if (name[at] == '#' && at + 2 < name.size() && hexValue(name[at + 1]) >= 0 &&
        hexValue(name[at + 2]) >= 0) {
      bytes += static_cast<char>(hexValue(name[at + 1]) * 16 + hexValue(name[at + 2]));
      at += 2;
    } else {
      bytes += name[at];
    }
  }
  return bytes;
}

// The destinations' names, by the id they lead to, each as the PDF spells
// it. Chromium names a destination after the link's fragment as a URL
// holds it (percent-encoded), so both the name and its decoded form are
// kept. Only the names directly in the dictionary are keys: its values are
// arrays, dictionaries or references, never names.
std::map<std::string, std::string> destinationNames(std::string_view dests) {
  std::map<std::string, std::string> names;
  int depth = 0;
  for (std::size_t at = 0; at < dests.size(); ++at) {
    const char c = dests[at];
    if (c == '[' || (c == '<' && at + 1 < dests.size() && dests[at + 1] == '<')) {
      ++depth;
      if (c == '<') ++at;
    } else if (c == ']' || (c == '>' && at + 1 < dests.size() && dests[at + 1] == '>')) {
      --depth;
      // Skips the second character of the pair, so that one ">>" lowers the depth once.
      if (c == '>') ++at;
    } else if (c == '/' && depth == 0) {
      std::size_t end = at + 1;
      while (end < dests.size() && isRegular(dests[end])) ++end;
      const std::string spelled(dests.substr(at, end - at));
      const std::string name = decodedName(spelled.substr(1));
      // "/guide#2Fintro.html" is stored under "guide/intro.html", and "/caf#25C3#25A9" under both
      // "café" and "caf%C3%A9". The value keeps the PDF's spelling, since /Dest has to repeat the
      // name. emplace leaves an existing key alone, so the first destination to claim an id keeps
      // it.
      names.emplace(percentDecode(name), spelled);
      names.emplace(name, spelled);
      at = end - 1;
    }
  }
  return names;
}

// Writes the low 16 bits as four hex digits, highest first: 0x20AC gives "20AC". A larger code
// point has to be split into surrogates by the caller.
void appendUtf16(std::string& out, std::uint32_t unit) {
  constexpr char kHex[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

// How many bytes the UTF-8 sequence that the byte begins holds; 0 for a byte
// that begins none.
std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only begin overlong forms. From
  // 0xF5 on, the value would lie above U+10FFFF.
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF5) return 4;
  return 0;
}

// The next code point of the UTF-8 text at `at`, U+FFFD for a byte that
// begins none; `at` moves past it.
std::uint32_t nextCodePoint(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  const std::size_t length = sequenceLength(lead);
  if (length == 0 || at + length > text.size()) {
    ++at;
    return 0xFFFD;
  }
  // The mask keeps the lead byte's payload: 5, 4 or 3 bits for lengths 2, 3 and 4. For E2 82 AC
  // that is 2, then 0x82, then 0x20AC.
  std::uint32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      // Only the lead byte is given up, so the byte that broke the sequence is read again as a
      // possible start.
      ++at;
      return 0xFFFD;
    }
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  at += length;
  // A complete sequence can still be overlong, a surrogate or too large. It is passed over whole
  // and gives a single U+FFFD.
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
    return 0xFFFD;
  }
  return code;
}

struct OutlineNode {
  std::size_t parent = 0;  // 0: the outline's root; else entry number + 1
  std::vector<std::size_t> children;
};

// The tree the depths describe, the root first: an entry is a child of the
// nearest entry before it that stands one level higher.
std::vector<OutlineNode> outlineTree(const std::vector<ContentsEntry>& entries) {
  std::vector<OutlineNode> nodes(entries.size() + 1);
  // Cutting the stack to the entry's depth leaves its parent on top. With depths 0, 3, 0 the
  // second entry finds only the first one open and becomes its child, though it asks for a deeper
  // level; the third empties the stack and goes under the root.
  std::vector<std::size_t> open;  // the node of each level down to the last entry
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t node = i + 1;
    while (open.size() > entries[i].depth) open.pop_back();
    const std::size_t parent = open.empty() ? 0 : open.back();
    nodes[node].parent = parent;
    nodes[parent].children.push_back(node);
    open.push_back(node);
  }
  return nodes;
}

// Exactly 20 bytes, as offsetOf and other readers expect: ten digits padded with zeros, a
// generation of 0, "n", a space and a line feed.
std::string xrefEntry(std::uint64_t offset) {
  std::string digits = std::to_string(offset);
  return std::string(10 - std::min<std::size_t>(10, digits.size()), '0') + digits + " 00000 n \n";
}

}  // namespace

std::string pdfTextString(std::string_view utf8) {
  std::string out = "<FEFF";
  for (std::size_t at = 0; at < utf8.size();) {
    const std::uint32_t code = nextCodePoint(utf8, at);
    if (code >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600; its upper bits, 0x3D, give D83D and its lower ten, 0x200,
      // give DE00. Since the whole string is in hex, brackets and backslashes in a title need no
      // escaping.
      appendUtf16(out, 0xD800 + ((code - 0x10000) >> 10));
      appendUtf16(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      appendUtf16(out, code);
    }
  }
  return out + ">";
}

std::optional<std::string> notAPdf(const PdfReader& read, std::uint64_t fileSize) {
  if (fileSize == 0) return std::string("the PDF is empty");
  if (read(0, 5) != "%PDF-") return std::string("the file written is not a PDF");
  // A file shorter than the tail is read from its start, as the subtraction would otherwise wrap
  // around.
  const std::uint64_t tailStart = fileSize > kTailBytes ? fileSize - kTailBytes : 0;
  if (read(tailStart, kTailBytes).find("%%EOF") == std::string::npos) {
    return std::string("the PDF is cut short");
  }
  return std::nullopt;
}

PdfUpdate outlineUpdate(const PdfReader& read, std::uint64_t fileSize,
                        const std::vector<ContentsEntry>& entries) {
  const auto failed = [](std::string why) { return PdfUpdate{{}, "the PDF " + std::move(why)}; };
  const std::uint64_t tailStart = fileSize > kTailBytes ? fileSize - kTailBytes : 0;
  const std::string tail = read(tailStart, kTailBytes);
  std::size_t at = tail.rfind("startxref");
  // Searches backwards from "startxref", so the trailer found is the one that belongs to it.
  // Without "startxref" the search covers the whole tail, and the check below still refuses the
  // file.
  const std::size_t trailer = tail.rfind("trailer", at);
  if (at == std::string::npos || trailer == std::string::npos) {
    return failed("has no cross-reference table");
  }
  at += 9;
  const std::optional<std::uint64_t> xref = numberAt(tail, at);
  const std::optional<std::string_view> trailerDictionary =
      dictionaryAt(tail, tail.find("<<", trailer));
  if (!xref || !trailerDictionary) return failed("has no readable trailer");
  std::size_t sizeAt = keyAt(*trailerDictionary, "/Size");
  const std::optional<std::uint64_t> size =
      sizeAt == std::string_view::npos ? std::nullopt : numberAt(*trailerDictionary, sizeAt);
  const std::optional<Reference> root = referenceAfter(*trailerDictionary, "/Root");
  const std::optional<Reference> info = referenceAfter(*trailerDictionary, "/Info");
  // /Size is needed as the first free object number and /Root to reach the catalog; /Info may be
  // missing.
  if (!size || !root || keyAt(*trailerDictionary, "/Prev") != std::string_view::npos) {
    return failed("has a trailer of a kind this tool does not update");
  }

  const PdfObjects objects(read, *xref);
  const std::optional<std::string> catalogBody = objects.body(root->object);
  const std::optional<std::string_view> catalog =
      catalogBody ? dictionaryAt(*catalogBody, catalogBody->find("<<")) : std::nullopt;
  // The catalog's text is copied into the new one with /Outlines added, so one that already has
  // the key is refused instead of getting it twice.
  if (!catalog || keyAt(*catalog, "/Outlines") != std::string_view::npos) {
    return failed("has no catalog this tool can give an outline");
  }
  std::map<std::string, std::string> destinations;
  // Without a /Dests reference the map stays empty, and the entries are written with titles but no
  // /Dest.
  if (const std::optional<Reference> dests = referenceAfter(*catalog, "/Dests")) {
    const std::optional<std::string> destsBody = objects.body(dests->object);
    const std::optional<std::string_view> dictionary =
        destsBody ? dictionaryAt(*destsBody, destsBody->find("<<")) : std::nullopt;
    if (!dictionary) return failed("has destinations this tool cannot read");
    destinations = destinationNames(*dictionary);
  }

  const std::vector<OutlineNode> tree = outlineTree(entries);
  const std::uint64_t first = *size;  // the root's object number, the entries' after it
  const auto objectOf = [&](std::size_t node) { return first + node; };
  const auto ref = [&](std::size_t node) { return std::to_string(objectOf(node)) + " 0 R"; };
  // The file may end in "%%EOF" without a line break, and the first object must not run on from
  // it.
  std::string update = "\n";
  std::vector<std::uint64_t> offsets;
  for (std::size_t node = 0; node < tree.size(); ++node) {
    // Taken before the object's text is added, so it is the place in the finished file where "N 0
    // obj" begins.
    offsets.push_back(fileSize + update.size());
    update += std::to_string(objectOf(node)) + " 0 obj\n<<";
    const std::vector<std::size_t>& children = tree[node].children;
    if (node == 0) {
      update += "/Type /Outlines";
    } else {
      const ContentsEntry& entry = entries[node - 1];
      update += "/Title " + pdfTextString(entry.title) + "\n/Parent " + ref(tree[node].parent);
      const std::vector<std::size_t>& siblings = tree[tree[node].parent].children;
      // Always found, because outlineTree puts each node among its parent's children.
      const auto place = std::find(siblings.begin(), siblings.end(), node);
      if (place != siblings.begin()) update += "\n/Prev " + ref(*(place - 1));
      if (place + 1 != siblings.end()) update += "\n/Next " + ref(*(place + 1));
      const auto destination = destinations.find(entry.anchor);
      if (destination != destinations.end()) update += "\n/Dest " + destination->second;
    }
    if (!children.empty()) {
      // The top level shows; each entry's own entries are folded.
      const long long count = static_cast<long long>(children.size());
      update += "\n/First " + ref(children.front()) + "\n/Last " + ref(children.back()) +
                "\n/Count " + std::to_string(node == 0 ? count : -count);
    }
    update += ">>\nendobj\n";
  }
  const std::uint64_t catalogOffset = fileSize + update.size();
  // The new catalog keeps the old one's number and generation, so references to it stay valid; the
  // newer cross-reference section makes this version the one that counts.
  update += std::to_string(root->object) + " " + std::to_string(root->generation) + " obj\n<<" +
            std::string(*catalog) + "\n/Outlines " + ref(0) +
            "\n/PageMode /UseOutlines>>\nendobj\n";
  const std::uint64_t xrefOffset = fileSize + update.size();
  update += "xref\n" + std::to_string(root->object) + " 1\n";
  std::string catalogEntry = xrefEntry(catalogOffset);
  if (root->generation != 0) {
    const std::string generation = std::to_string(root->generation);
    // The generation fills characters 11 to 15 from the right: 12 is written at position 14 and
    // gives "00012".
    catalogEntry.replace(11 + 5 - generation.size(), generation.size(), generation);
  }
  update += catalogEntry;
  update += std::to_string(first) + " " + std::to_string(tree.size()) + "\n";
  for (std::uint64_t offset : offsets) update += xrefEntry(offset);
  // With /Size 6 and four entries the new objects are 6 to 10 and the new /Size is 11. /Prev leads
  // readers to the old table for the objects that did not change.
  update +=
      "trailer\n<</Size " + std::to_string(first + tree.size()) + "\n/Root " + referenceText(*root);
  if (info) update += "\n/Info " + referenceText(*info);
  update += "\n/Prev " + std::to_string(*xref) + ">>\nstartxref\n" + std::to_string(xrefOffset) +
            "\n%%EOF\n";
  return {update, {}};
}

}  // namespace pagequilt::book
