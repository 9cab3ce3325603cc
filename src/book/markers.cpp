/*
 * Writes markers into the book's text and later puts the resolver's values in their place.
 * Settling is one forward pass: bytes up to the next kMarker are copied, markerAt reads what
 * stands there, and its kind decides whether a byte is given back, a value written or a stretch
 * skipped. Where the text ends inside a marker, or inside a stretch that must be skipped whole,
 * the pass stops and returns that offset, and settleMarkersOf joins the next piece of the file to
 * the bytes kept.
 */
#include "book/markers.h"

#include <algorithm>
#include <optional>

namespace pagequilt::book {
namespace {

// Marker indexes are counts of things held in files; 18 digits cannot overflow.
constexpr std::size_t kMaxIndexDigits = 18;

// Anything but plain digits makes the index unreadable, not zero: an empty string, a sign or a
// blank gives nullopt. "12" is read as 1, then 1 * 10 + 2 = 12.
std::optional<std::size_t> parseIndex(std::string_view digits) {
  if (digits.empty() || digits.size() > kMaxIndexDigits) return std::nullopt;
  std::size_t index = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    index = index * 10 + static_cast<std::size_t>(c - '0');
  }
  return index;
}

// A kind added to MarkerKind needs a case here too, or markerAt finds no kind for its letter and
// settling drops the marker.
std::optional<MarkerKind> parseKind(char c) {
  switch (c) {
    case static_cast<char>(MarkerKind::kLink):
      return MarkerKind::kLink;
    case static_cast<char>(MarkerKind::kResource):
      return MarkerKind::kResource;
    case static_cast<char>(MarkerKind::kPicture):
      return MarkerKind::kPicture;
    case static_cast<char>(MarkerKind::kCssPicture):
      return MarkerKind::kCssPicture;
    case static_cast<char>(MarkerKind::kResourceInStyle):
      return MarkerKind::kResourceInStyle;
    case static_cast<char>(MarkerKind::kTitle):
      return MarkerKind::kTitle;
    case static_cast<char>(MarkerKind::kStylesheet):
      return MarkerKind::kStylesheet;
    case static_cast<char>(MarkerKind::kBlock):
      return MarkerKind::kBlock;
    case static_cast<char>(MarkerKind::kBlockEnd):
      return MarkerKind::kBlockEnd;
    case static_cast<char>(MarkerKind::kBlockStandInEnd):
      return MarkerKind::kBlockStandInEnd;
    case static_cast<char>(MarkerKind::kLinkAttribute):
      return MarkerKind::kLinkAttribute;
    default:
      return std::nullopt;
  }
}

std::string markerText(MarkerKind kind, std::size_t index) {
  std::string text;
  appendMarker(text, kind, index);
  return text;
}

// Where the block that begins at `from` ends (after its end marker), the
// same block nested in it counted; npos when the text ends first.
std::size_t endOfBlock(std::string_view text, std::size_t from, std::size_t index) {
  // The closing ";" is part of both search strings, so block 1 is never taken for block 12.
  const std::string begin = markerText(MarkerKind::kBlock, index);
  const std::string end = markerText(MarkerKind::kBlockEnd, index);
  std::size_t depth = 1;
  std::size_t at = from;
  while (depth > 0) {
    const std::size_t nextEnd = text.find(end, at);
    if (nextEnd == std::string_view::npos) return std::string_view::npos;
    // Only a block nested before that end counts; looking further would
    // read the rest of the text for each block left out.
    const std::size_t nextBegin = text.substr(0, nextEnd).find(begin, at);
    if (nextBegin != std::string_view::npos) {
      // The same end marker is found again in the next round and then closes this nested block.
      // With a beginning and two ends after `from`, depth goes 1, 2, 1, 0 and the result lies
      // after the second end.
      ++depth;
      at = nextBegin + begin.size();
    } else {
      --depth;
      at = nextEnd + end.size();
    }
  }
  return at;
}

}  // namespace

void appendMarker(std::string& out, MarkerKind kind, std::size_t index) {
  out += kMarker;
  out += static_cast<char>(kind);
  out += std::to_string(index);
  out += ';';
}

void appendEscapingMarkers(std::string& out, std::string_view bytes) {
  for (std::size_t at = bytes.find(kMarker); at != std::string_view::npos;
       at = bytes.find(kMarker)) {
    // The view shrinks past the escaped byte, so the next search cannot find it again, and two
    // kMarker bytes in a row each get their own '0'.
    out.append(bytes.substr(0, at + 1));
    out += '0';
    bytes.remove_prefix(at + 1);
  }
  out.append(bytes);
}

namespace {

// What stands at a kMarker byte of a text: a page's own byte escaped, or a
// marker of a kind and an index (either may be unreadable, and the marker
// is then dropped); end is where it ends, npos when the text ends first.
struct MarkerAt {
  std::size_t end = std::string_view::npos;
  bool pageByte = false;
  std::optional<MarkerKind> kind;
  std::optional<std::size_t> index;
};

MarkerAt markerAt(std::string_view text, std::size_t marker) {
  MarkerAt found;
  if (marker + 1 >= text.size()) return found;
  // No kind has the letter '0', so this one byte tells an escape from a marker. An escape has no
  // ";" to look for.
  if (text[marker + 1] == '0') {
    found.end = marker + 2;
    found.pageByte = true;
    return found;
  }
  const std::size_t end = text.find(';', marker);
  if (end == std::string_view::npos) return found;
  found.end = end + 1;
  found.kind = parseKind(text[marker + 1]);
  // The digits lie between the kind letter and the ";". For kMarker, "L12;" at offset 0, the ";"
  // is at 4, so two characters from offset 2 are read: "12".
  found.index = parseIndex(text.substr(marker + 2, end - marker - 2));
  return found;
}

bool isBlockMarker(std::optional<MarkerKind> kind) {
  return kind == MarkerKind::kBlock || kind == MarkerKind::kBlockEnd ||
         kind == MarkerKind::kBlockStandInEnd;
}

}  // namespace

std::size_t settleMarkers(std::string_view text, std::string& out, MarkerResolver& resolver) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t marker = text.find(kMarker, at);
    if (marker == std::string_view::npos) break;
    out.append(text.substr(at, marker - at));
    const MarkerAt found = markerAt(text, marker);
    // What precedes the marker is already in out, so the caller must drop exactly the returned
    // number of bytes before it passes the rest again.
    if (found.end == std::string_view::npos) return marker;
    at = found.end;
    const std::optional<std::size_t> index = found.index;
    if (found.pageByte) {
      out += kMarker;
    } else if (found.kind == MarkerKind::kBlock && index && resolver.omitsBlock(*index)) {
      const std::size_t blockEnd = endOfBlock(text, at, *index);
      // Nothing of the block has been written yet. It is kept from its beginning marker on, and
      // the resolver is asked again once more text is there.
      if (blockEnd == std::string_view::npos) return marker;
      at = blockEnd;
    } else if (found.kind == MarkerKind::kBlockEnd && index) {
      // The block was kept: what would stand in its place goes.
      const std::string standInEnd = markerText(MarkerKind::kBlockStandInEnd, *index);
      const std::size_t standIn = text.find(standInEnd, at);
      if (standIn == std::string_view::npos) return marker;
      at = standIn + standInEnd.size();
    } else if (found.kind && index && !isBlockMarker(found.kind)) {
      resolver.resolve(*found.kind, *index, out);
    }
  }
  out.append(text.substr(at));
  return text.size();
}

std::size_t settleAllButBlocks(std::string_view text, std::string& out, MarkerResolver& resolver) {
  std::string value;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t marker = text.find(kMarker, at);
    if (marker == std::string_view::npos) break;
    out.append(text.substr(at, marker - at));
    const MarkerAt found = markerAt(text, marker);
    if (found.end == std::string_view::npos) return marker;
    at = found.end;
    // Escapes are copied as both their bytes, since settleMarkers will still read this output and
    // give the page's byte back then.
    if (found.pageByte || isBlockMarker(found.kind)) {
      out.append(text.substr(marker, at - marker));
    } else if (found.kind && found.index) {
      value.clear();
      resolver.resolve(*found.kind, *found.index, value);
      // The resolver appends plain bytes. Unescaped, a kMarker among them would be read as a
      // marker in the second step.
      appendEscapingMarkers(out, value);
    }
  }
  out.append(text.substr(at));
  return text.size();
}

bool holdsBlock(std::string_view text, const std::function<bool(std::size_t)>& picked) {
  for (std::size_t marker = text.find(kMarker); marker != std::string_view::npos;) {
    const MarkerAt found = markerAt(text, marker);
    if (found.end == std::string_view::npos) return false;
    if (found.kind == MarkerKind::kBlock && found.index && picked(*found.index)) return true;
    marker = text.find(kMarker, found.end);
  }
  return false;
}

bool settleMarkersOf(std::istream& file, std::uint64_t begin, std::uint64_t end,
                     MarkerResolver& resolver, const std::function<bool(std::string_view)>& sink) {
  // A stream left in a failed state by an earlier read would report -1 from tellg and ignore the
  // seek.
  file.clear();
  // Ranges read one after another need no seek, which would drop what the
  // stream has read ahead.
  if (file.tellg() != static_cast<std::streamoff>(begin)) {
    file.seekg(static_cast<std::streamoff>(begin));
  }
  std::string pending;
  std::string settled;
  char buffer[1 << 16];
  // begin must not be greater than end, as the unsigned difference would wrap. A range of 100000
  // bytes is read as 65536 and then 34464.
  for (std::uint64_t left = end - begin; left > 0;) {
    const auto want = static_cast<std::streamsize>(std::min<std::uint64_t>(left, sizeof buffer));
    // A read that comes up short sets the stream's fail state, so a file that ends too early gives
    // false, though the sink may already have had earlier pieces.
    if (!file.read(buffer, want)) return false;
    left -= static_cast<std::uint64_t>(want);
    pending.append(buffer, static_cast<std::size_t>(want));
    settled.clear();
    // Only the unfinished tail stays in pending, and the next piece is appended to it, so a marker
    // split between two reads is settled whole.
    pending.erase(0, settleMarkers(pending, settled, resolver));
    if (!sink(settled)) return false;
  }
  settled.clear();
  settleMarkers(pending, settled, resolver);
  // This last call is made even for an empty range, so the sink must accept an empty piece.
  return sink(settled);
}

}  // namespace pagequilt::book
