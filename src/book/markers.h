// Markers: placeholders in the book's text for values that are known only
// once the chain has ended (where a link leads, where a gathered picture is
// kept, what a stylesheet becomes). A marker is kMarker, a kind letter, a
// decimal index and ";". Page bytes that hold kMarker themselves are written
// as kMarker followed by '0', so that settling gives them back unchanged and
// a page can never forge a marker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>

namespace pagequilt::book {

inline constexpr char kMarker = '\x01';

enum class MarkerKind : char {
  kLink = 'L',             // a link of a page's content
  kResource = 'R',         // a picture, medium or stylesheet a page or stylesheet refers to
  kPicture = 'P',          // the picture an <img> shows (its src)
  kCssPicture = 'U',       // a url() function of CSS, whole, when the book embeds its picture
  kResourceInStyle = 'C',  // the same in a CSS string of the book's head
  kStylesheet = 'S',       // a stylesheet element of the book's head
  kTitle = 'T',            // a page's title in the table of contents, by its number
  kBlock = 'B',            // where a block that may be the site's template begins
  kBlockEnd = 'E',         // and where it ends; what stands in its place follows
  kBlockStandInEnd = 'Z',  // where what stands in the block's place ends
  // An e-book link's whole href attribute: a link that leads to no web
  // address nor into the book is written as text, without one.
  kLinkAttribute = 'A',
};

// Appends the marker of the kind and index.
void appendMarker(std::string& out, MarkerKind kind, std::size_t index);

// Appends page bytes with every kMarker escaped.
void appendEscapingMarkers(std::string& out, std::string_view bytes);

// What each marker becomes, appended to out.
class MarkerResolver {
 public:
  virtual ~MarkerResolver() = default;
  virtual void resolve(MarkerKind kind, std::size_t index, std::string& out) = 0;
  // Whether the block between the kBlock marker of the index and its
  // kBlockEnd is left out, markers and all; then what stands between its
  // kBlockEnd and kBlockStandInEnd (its ids, so that links to them still
  // lead there) takes its place, which a kept block goes without.
  virtual bool omitsBlock(std::size_t /*index*/) { return false; }
};

// Appends the text to out with every marker settled by the resolver and
// every escaped kMarker given back. A marker cut by the end of the text is
// left: the result is how many bytes of the text were used, so that a caller
// reading in pieces keeps the rest for the next piece.
std::size_t settleMarkers(std::string_view text, std::string& out, MarkerResolver& resolver);

// Settles every marker but those of template blocks (kBlock, kBlockEnd,
// kBlockStandInEnd), which stay as they stand, with kMarker escaped in what
// they are settled to as in the text: the result is again text with
// markers, for settleMarkers to settle its blocks. Settling the text in
// these two steps gives what settling it at once gives, so that the first,
// which needs nothing of the text before it, can run on pieces side by side.
// Returns how many bytes of the text were used, as settleMarkers does.
std::size_t settleAllButBlocks(std::string_view text, std::string& out, MarkerResolver& resolver);

// Whether the text holds the beginning of a template block whose index the
// predicate picks.
bool holdsBlock(std::string_view text, const std::function<bool(std::size_t)>& picked);

// Reads the bytes from begin to end of the file in pieces, settles their
// markers and hands each settled piece to the sink. False when the file
// cannot be read that far or the sink returns false.
bool settleMarkersOf(std::istream& file, std::uint64_t begin, std::uint64_t end,
                     MarkerResolver& resolver, const std::function<bool(std::string_view)>& sink);

}  // namespace pagequilt::book
