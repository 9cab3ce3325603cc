/*
 * Turns the bytes of a page into UTF-8 and reports which encoding they were read as. decodePage()
 * takes the first answer it gets from a byte order mark, the Content-Type header, a <meta> near
 * the start of the page and, last, a check for valid UTF-8. Labels from the header or the page
 * become encoding names through one table, and decodeAs() picks the decoder by that name. UTF-8,
 * UTF-16 and windows-1252 are decoded here, the others by iconv. Malformed input does not fail: it
 * becomes U+FFFD and decoding goes on.
 */
#include "html/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/text.h"

namespace pagequilt::html {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isHtmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isHtmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Labels and the encodings they name; the encodings glibc's iconv knows by
// another name carry it after them.
struct Label {
  // Must be written in lower case: encodingForLabel() lowers the label it is given and then
  // compares exactly.
  std::string_view label;
  // decodeAs() compares this name exactly and otherwise hands it to iconv_open(), so its spelling
  // matters to both.
  std::string_view encoding;
};

// ASCII and Latin-1 labels lead to windows-1252, as in browsers; it differs from Latin-1 only in
// the bytes 0x80 to 0x9F. The array's size has to follow the number of entries, as a larger one
// would add blank labels.
constexpr std::array<Label, 74> kLabels = {{
    {"unicode-1-1-utf-8", "UTF-8"},
    {"unicode11utf8", "UTF-8"},
    {"unicode20utf8", "UTF-8"},
    {"utf-8", "UTF-8"},
    {"utf8", "UTF-8"},
    {"x-unicode20utf8", "UTF-8"},
    {"ansi_x3.4-1968", "windows-1252"},
    {"ascii", "windows-1252"},
    {"cp1252", "windows-1252"},
    {"cp819", "windows-1252"},
    {"csisolatin1", "windows-1252"},
    {"ibm819", "windows-1252"},
    {"iso-8859-1", "windows-1252"},
    {"iso-ir-100", "windows-1252"},
    {"iso8859-1", "windows-1252"},
    {"iso88591", "windows-1252"},
    {"iso_8859-1", "windows-1252"},
    {"iso_8859-1:1987", "windows-1252"},
    {"l1", "windows-1252"},
    {"latin1", "windows-1252"},
    {"us-ascii", "windows-1252"},
    {"windows-1252", "windows-1252"},
    {"x-cp1252", "windows-1252"},
    {"iso-8859-2", "ISO-8859-2"},
    {"latin2", "ISO-8859-2"},
    {"l2", "ISO-8859-2"},
    {"iso-8859-3", "ISO-8859-3"},
    {"iso-8859-4", "ISO-8859-4"},
    {"iso-8859-5", "ISO-8859-5"},
    {"cyrillic", "ISO-8859-5"},
    {"iso-8859-6", "ISO-8859-6"},
    {"arabic", "ISO-8859-6"},
    {"iso-8859-7", "ISO-8859-7"},
    {"greek", "ISO-8859-7"},
    {"iso-8859-8", "ISO-8859-8"},
    {"hebrew", "ISO-8859-8"},
    {"iso-8859-10", "ISO-8859-10"},
    {"iso-8859-13", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"},
    {"iso-8859-15", "ISO-8859-15"},
    {"latin9", "ISO-8859-15"},
    {"l9", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"koi8-r", "KOI8-R"},
    {"koi8", "KOI8-R"},
    {"koi8-u", "KOI8-U"},
    {"windows-1250", "windows-1250"},
    {"cp1250", "windows-1250"},
    {"windows-1251", "windows-1251"},
    {"cp1251", "windows-1251"},
    {"windows-1253", "windows-1253"},
    {"windows-1254", "windows-1254"},
    {"iso-8859-9", "windows-1254"},
    {"latin5", "windows-1254"},
    {"windows-1255", "windows-1255"},
    {"windows-1256", "windows-1256"},
    {"windows-1257", "windows-1257"},
    {"windows-1258", "windows-1258"},
    {"windows-874", "windows-874"},
    {"tis-620", "windows-874"},
    {"gbk", "GBK"},
    {"gb2312", "GBK"},
    {"gb18030", "gb18030"},
    {"big5", "Big5"},
    {"shift_jis", "Shift_JIS"},
    {"sjis", "Shift_JIS"},
    {"windows-31j", "Shift_JIS"},
    {"euc-jp", "EUC-JP"},
    {"iso-2022-jp", "ISO-2022-JP"},
    {"euc-kr", "EUC-KR"},
    {"utf-16be", "UTF-16BE"},
    {"utf-16le", "UTF-16LE"},
    {"utf-16", "UTF-16LE"},
    {"ucs-2", "UTF-16LE"},
}};

// Bytes 0x80 to 0x9F of windows-1252; the rest of it is Latin-1.
constexpr std::array<std::uint16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Expects a code point up to 0x10FFFF that is no surrogate, and does not check; the callers here
// pass no others. For example 0x20AC takes the third branch and gives E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The length of the valid UTF-8 sequence at `at`, or of the longest start of
// one (at least 1) that the decoder replaces by one U+FFFD.
std::pair<std::size_t, bool> utf8Sequence(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return {1, true};
  std::size_t length = 0;
  // The range allowed for the next byte. Four lead bytes narrow it for the second byte: E0 and F0
  // to shut out overlong forms, ED to shut out surrogates, F4 to stay within U+10FFFF.
  unsigned char lower = 0x80, upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  if (lead == 0xE0) lower = 0xA0;
  if (lead == 0xED) upper = 0x9F;
  if (lead == 0xF0) lower = 0x90;
  if (lead == 0xF4) upper = 0x8F;
  // A stray continuation byte, or a lead that no valid sequence has (C0, C1, F5 and up), is
  // replaced by itself.
  if (length == 0) return {1, false};
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= bytes.size()) return {i, false};
    const auto byte = static_cast<unsigned char>(bytes[at + i]);
    // The offending byte is not counted, so the caller reads it again as a new start: E2 82 41
    // gives {2, false}, then "A" by itself.
    if (byte < lower || byte > upper) return {i, false};
    lower = 0x80;
    upper = 0xBF;
  }
  return {length, true};
}

// Reads as fromUtf8() does, so true means that decoding would replace nothing. An empty page is
// valid; a sequence cut off at the end is not.
bool isValidUtf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const auto [length, valid] = utf8Sequence(bytes, at);
    if (!valid) return false;
    at += length;
  }
  return true;
}

std::string fromUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const auto [length, valid] = utf8Sequence(bytes, at);
    if (valid) {
      out += bytes.substr(at, length);
    } else {
      out += kReplacement;
    }
    // The length is at least 1 even for a bad sequence, so the loop moves on each time.
    at += length;
  }
  return out;
}

std::string fromUtf16(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  // Reads two bytes, so the caller must know that at + 1 is within the input.
  auto unit = [&](std::size_t at) -> std::uint32_t {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    return bigEndian ? (first << 8 | second) : (second << 8 | first);
  };
  std::size_t at = 0;
  for (; at + 1 < bytes.size(); at += 2) {
    const std::uint32_t code = unit(at);
    if (code < 0xD800 || code > 0xDFFF) {
      appendUtf8(out, code);
    } else if (code <= 0xDBFF && at + 3 < bytes.size() && unit(at + 2) >= 0xDC00 &&
               unit(at + 2) <= 0xDFFF) {
      // The two halves carry 10 bits each: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600. The step below skips the second half, on top of the loop's own step.
      appendUtf8(out, 0x10000 + ((code - 0xD800) << 10) + (unit(at + 2) - 0xDC00));
      at += 2;
    } else {
      // A surrogate without its partner costs only its own unit; the unit after it is read afresh.
      out += kReplacement;
    }
  }
  if (at < bytes.size()) out += kReplacement;  // half a code unit at the end
  return out;
}

std::string fromWindows1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Most of a page is ASCII, which stays as it is: copied a run at a time.
  std::size_t run = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x80) continue;
    out.append(bytes, run, at - run);
    // From 0xA0 up, the byte is the code point. Every byte maps to something, so this decoder has
    // no failure to report, which makes it fit as the fallback.
    appendUtf8(out, byte <= 0x9F ? kWindows1252High[byte - 0x80] : byte);
    run = at + 1;
  }
  // The ASCII after the last high byte, or the whole page when there was none.
  out.append(bytes, run, bytes.size() - run);
  return out;
}

// Any other encoding through glibc's iconv; a byte it cannot decode becomes
// U+FFFD and decoding goes on after it.
std::string fromIconv(std::string_view bytes, const std::string& encoding) {
  const iconv_t converter = iconv_open("UTF-8", encoding.c_str());
  // iconv does not know the encoding; the page is still decoded, as windows-1252.
  if (converter == reinterpret_cast<iconv_t>(-1)) return fromWindows1252(bytes);
  std::string out;
  std::string buffer(4096, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* outAt = buffer.data();
    std::size_t outLeft = buffer.size();
    // iconv moves `in` and `outAt` and lowers both counts, so each round resumes where the last
    // one stopped.
    const std::size_t result = iconv(converter, &in, &inLeft, &outAt, &outLeft);
    // Taken before the result is looked at, because what was converted ahead of an error is
    // already in the buffer.
    out.append(buffer.data(), buffer.size() - outLeft);
    // E2BIG only means that the buffer is full; the next round starts with it emptied.
    if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    out += kReplacement;  // EILSEQ, or EINVAL: a sequence cut off by the end
    if (errno == EINVAL) break;
    // EILSEQ leaves `in` at the bad sequence, so without this step the loop would meet the same
    // byte forever.
    ++in;
    --inLeft;
  }
  char* outAt = buffer.data();
  std::size_t outLeft = buffer.size();
  iconv(converter, nullptr, nullptr, &outAt, &outLeft);  // the shift state's end
  out.append(buffer.data(), buffer.size() - outLeft);
  iconv_close(converter);
  return out;
}

std::string decodeAs(std::string_view bytes, const std::string& encoding) {
  if (encoding == "UTF-8") return fromUtf8(bytes);
  if (encoding == "UTF-16LE") return fromUtf16(bytes, false);
  if (encoding == "UTF-16BE") return fromUtf16(bytes, true);
  if (encoding == "windows-1252") return fromWindows1252(bytes);
  return fromIconv(bytes, encoding);
}

}  // namespace

// Ignores case and surrounding white space: " Latin1 " gives "windows-1252". An unknown label
// gives an empty string, which decodePage() takes as a sign to try the next source.
std::string encodingForLabel(std::string_view label) {
  const std::string lowered = lowerCopy(trimmed(label));
  for (const Label& entry : kLabels) {
    if (entry.label == lowered) return std::string(entry.encoding);
  }
  return {};
}

// Returns the label as written, not yet looked up: "text/html; charset=\"utf-8\"" gives "utf-8".
// The first charset parameter decides, and what stands before the first semicolon is not examined.
std::string contentTypeCharset(std::string_view contentType) {
  for (std::size_t at = contentType.find(';'); at != std::string_view::npos;
       at = contentType.find(';', at + 1)) {
    std::string_view parameter = contentType.substr(at + 1);
    parameter = trimmed(parameter.substr(0, parameter.find(';')));
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos ||
        !equalsIgnoringCase(trimmed(parameter.substr(0, equals)), "charset")) {
      continue;
    }
    std::string_view value = trimmed(parameter.substr(equals + 1));
    // The size check keeps a lone quote mark from counting as both ends of a pair.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
  }
  return {};
}

namespace {

// The prescan of a page's first bytes for a <meta> that names its encoding,
// as browsers run it: comments and other tags are skipped, attributes are
// read with their own simple rules.
class Prescan {
 public:
  // Holds a view, so the bytes must outlive the object; a <meta> past the first 1024 bytes is not
  // seen.
  explicit Prescan(std::string_view bytes) : bytes_(bytes.substr(0, 1024)) {}

  std::string run() {
    while (at_ < bytes_.size()) {
      if (startsWith("<!--")) {
        // The search starts inside the opening, so its own dashes may close the comment: "<!-->"
        // ends after 5 bytes.
        const std::size_t close = bytes_.find("-->", at_ + 2);
        at_ = close == std::string_view::npos ? bytes_.size() : close + 3;
      } else if (startsWithIgnoringCase("<meta") && at_ + 5 < bytes_.size() &&
                 (isHtmlSpace(bytes_[at_ + 5]) || bytes_[at_ + 5] == '/')) {
        at_ += 6;
        std::string label = meta();
        // A <meta> that names no known encoding does not end the search; a later one may still.
        if (!label.empty()) return label;
      } else if (tagStart()) {
        while (at_ < bytes_.size() && !isHtmlSpace(bytes_[at_]) && bytes_[at_] != '>') ++at_;
        // Reading the attributes of other tags, instead of looking for the next '>', keeps a
        // "<meta" or '>' inside a quoted value from being taken for markup.
        while (attribute()) {
        }
      } else if (startsWith("<!") || startsWith("</") || startsWith("<?")) {
        const std::size_t close = bytes_.find('>', at_);
        at_ = close == std::string_view::npos ? bytes_.size() : close + 1;
      } else {
        ++at_;
      }
    }
    return {};
  }

 private:
  bool startsWith(std::string_view piece) const { return bytes_.substr(at_).starts_with(piece); }
  bool startsWithIgnoringCase(std::string_view piece) const {
    return hasAtIgnoringCase(bytes_, at_, piece);
  }
  bool tagStart() const {
    auto letter = [&](std::size_t i) {
      return i < bytes_.size() &&
             ((bytes_[i] >= 'a' && bytes_[i] <= 'z') || (bytes_[i] >= 'A' && bytes_[i] <= 'Z'));
    };
    return (startsWith("<") && letter(at_ + 1)) || (startsWith("</") && letter(at_ + 2));
  }

  // The attributes of a <meta>: the label it names, or empty.
  std::string meta() {
    std::vector<std::string> seen;
    bool gotPragma = false;
    // Where the label came from: -1 means nowhere, 1 from a content attribute, which counts only
    // beside http-equiv="content-type", and 0 from a charset attribute, which stands alone. It is
    // judged after the loop, so the order of the attributes does not matter.
    int needPragma = -1;  // unknown, false, true
    std::string charset;
    while (attribute()) {
      // Of attributes with the same name only the first counts.
      if (std::find(seen.begin(), seen.end(), name_) != seen.end()) continue;
      seen.push_back(name_);
      if (name_ == "http-equiv" && equalsIgnoringCase(value_, "content-type")) gotPragma = true;
      if (name_ == "content" && charset.empty()) {
        charset = charsetInContent(value_);
        if (!charset.empty()) needPragma = 1;
      }
      if (name_ == "charset") {
        charset = value_;
        needPragma = 0;
      }
    }
    if (needPragma == -1 || (needPragma == 1 && !gotPragma)) return {};
    std::string encoding = encodingForLabel(charset);
    // The prescan could read this <meta> byte by byte as ASCII, so the page cannot be UTF-16,
    // whatever it says.
    if (encoding == "UTF-16LE" || encoding == "UTF-16BE") encoding = "UTF-8";
    return encoding;
  }

  static std::string charsetInContent(std::string_view content) {
    for (std::size_t found = findIgnoringCase(content, "charset"); found != std::string_view::npos;
         found = findIgnoringCase(content, "charset", found + 7)) {
      std::size_t at = found + 7;
      while (at < content.size() && isHtmlSpace(content[at])) ++at;
      // The word without a '=' after it is passed over, and the search goes on behind it.
      if (at >= content.size() || content[at] != '=') continue;
      ++at;
      while (at < content.size() && isHtmlSpace(content[at])) ++at;
      if (at >= content.size()) return {};
      const char quote = content[at];
      if (quote == '"' || quote == '\'') {
        const std::size_t close = content.find(quote, at + 1);
        // A quote that is never closed yields no label, unlike an unquoted value, which ends at
        // white space, a semicolon or the end of the text.
        if (close == std::string_view::npos) return {};
        return std::string(content.substr(at + 1, close - at - 1));
      }
      std::size_t end = at;
      while (end < content.size() && !isHtmlSpace(content[end]) && content[end] != ';') ++end;
      return std::string(content.substr(at, end - at));
    }
    return {};
  }

  // Reads one attribute into name_ and value_; false at the tag's end.
  bool attribute() {
    while (at_ < bytes_.size() && (isHtmlSpace(bytes_[at_]) || bytes_[at_] == '/')) ++at_;
    // Stays on the '>', which run() then steps over as an ordinary byte.
    if (at_ >= bytes_.size() || bytes_[at_] == '>') return false;
    name_.clear();
    value_.clear();
    while (at_ < bytes_.size()) {
      const char c = bytes_[at_];
      // A '=' where a name should start becomes part of the name, which also ensures that the loop
      // moves forward.
      if (c == '=' && !name_.empty()) break;
      if (isHtmlSpace(c)) {
        while (at_ < bytes_.size() && isHtmlSpace(bytes_[at_])) ++at_;
        // White space may stand between name and '='. If something else follows, the attribute has
        // no value and at_ is already at the next one.
        if (at_ >= bytes_.size() || bytes_[at_] != '=') return true;
        break;
      }
      if (c == '/' || c == '>') return true;
      name_ += lowerAscii(c);
      ++at_;
    }
    if (at_ >= bytes_.size()) return true;
    ++at_;  // the '='
    while (at_ < bytes_.size() && isHtmlSpace(bytes_[at_])) ++at_;
    if (at_ >= bytes_.size()) return true;
    const char quote = bytes_[at_];
    if (quote == '"' || quote == '\'') {
      const std::size_t close = bytes_.find(quote, at_ + 1);
      // An unclosed quote takes everything up to the end of the scanned bytes.
      const std::size_t end = close == std::string_view::npos ? bytes_.size() : close;
      value_ = bytes_.substr(at_ + 1, end - at_ - 1);
      at_ = std::min(end + 1, bytes_.size());
      return true;
    }
    while (at_ < bytes_.size() && !isHtmlSpace(bytes_[at_]) && bytes_[at_] != '>') {
      // Quoted values keep their case, unlike these; meta() and the label lookup ignore case, so
      // both work alike.
      value_ += lowerAscii(bytes_[at_++]);
    }
    return true;
  }

  std::string_view bytes_;
  // The one cursor that run(), meta() and attribute() share; it only moves forward and never
  // beyond the size of bytes_.
  std::size_t at_ = 0;
  std::string name_;
  std::string value_;
};

}  // namespace

std::string declaredEncoding(std::string_view bytes) { return Prescan(bytes).run(); }

DecodedPage decodePage(std::string_view bytes, std::string_view contentType) {
  std::string encoding;
  // A byte order mark outranks any label and is cut off, so that it does not turn up as a
  // character at the start of the text.
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    return {fromUtf8(bytes.substr(3)), "UTF-8"};
  }
  if (bytes.starts_with("\xFF\xFE")) return {fromUtf16(bytes.substr(2), false), "UTF-16LE"};
  if (bytes.starts_with("\xFE\xFF")) return {fromUtf16(bytes.substr(2), true), "UTF-16BE"};
  encoding = encodingForLabel(contentTypeCharset(contentType));
  if (encoding.empty()) encoding = declaredEncoding(bytes);
  // Text in another encoding that has bytes above 0x7F is seldom valid UTF-8 by chance, so a page
  // that passes is taken as such. Pure ASCII passes too and reads the same either way.
  if (encoding.empty()) encoding = isValidUtf8(bytes) ? "UTF-8" : "windows-1252";
  return {decodeAs(bytes, encoding), encoding};
}

}  // namespace pagequilt::html
