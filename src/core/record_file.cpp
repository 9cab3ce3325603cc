/*
 * Keeps records, each a list of byte strings, in a file that lives as long as its object. Appends
 * go to the end, while reads walk forward from a remembered record boundary, so reading in order
 * is cheap and going back rescans from the start. Both share one stdio stream, whose offset and
 * direction are tracked to seek only when needed. After a failed write, seek or record read,
 * further appends and reads are refused.
 */
#include "core/record_file.h"

#include <array>

namespace pagequilt {
namespace {

constexpr std::size_t kLengthBytes = 8;

// Lowest byte first, whatever the machine's byte order: 300 becomes 2c 01 and six zero bytes.
std::array<unsigned char, kLengthBytes> encodedLength(std::uint64_t length) {
  std::array<unsigned char, kLengthBytes> bytes{};
  for (std::size_t i = 0; i < kLengthBytes; ++i) bytes[i] = (length >> (8 * i)) & 0xff;
  return bytes;
}

std::uint64_t decodedLength(const std::array<unsigned char, kLengthBytes>& bytes) {
  std::uint64_t length = 0;
  for (std::size_t i = 0; i < kLengthBytes; ++i) length |= std::uint64_t{bytes[i]} << (8 * i);
  return length;
}

}  // namespace

RecordFile::RecordFile(std::string path) : path_(std::move(path)) {
  file_ = std::fopen(path_.c_str(), "w+b");
  failed_ = file_ == nullptr;
}

RecordFile::~RecordFile() {
  // When the open failed, nothing is removed, so whatever stands at the path is left alone.
  if (file_ == nullptr) return;
  std::fclose(file_);
  std::remove(path_.c_str());
}

bool RecordFile::seekTo(std::int64_t offset) {
  if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  position_ = offset;
  return true;
}

bool RecordFile::append(const std::vector<std::string_view>& fields) {
  // A stdio stream must be positioned whenever it turns from reading to writing.
  if (failed_ || (!writing_ && !seekTo(end_))) {
    failed_ = true;
    return false;
  }
  std::int64_t written = 0;
  auto put = [&](const void* data, std::size_t size) {
    if (std::fwrite(data, 1, size, file_) != size) return false;
    written += static_cast<std::int64_t>(size);
    return true;
  };
  // A record is its field count, then each field's length and bytes: {"ab", ""} takes 8 + 8 + 2 +
  // 8 = 26 bytes.
  bool ok = put(encodedLength(fields.size()).data(), kLengthBytes);
  for (std::string_view field : fields) {
    ok = ok && put(encodedLength(field.size()).data(), kLengthBytes) &&
         put(field.data(), field.size());
  }
  position_ = end_ += written;
  writing_ = true;
  if (!ok) failed_ = true;
  ++count_;
  return ok;
}

std::optional<std::vector<std::string>> RecordFile::readNext() {
  std::array<unsigned char, kLengthBytes> length{};
  auto readLength = [&]() -> std::optional<std::uint64_t> {
    if (std::fread(length.data(), 1, kLengthBytes, file_) != kLengthBytes) return std::nullopt;
    position_ += kLengthBytes;
    return decodedLength(length);
  };
  const std::optional<std::uint64_t> fieldCount = readLength();
  // A field takes at least its 8 length bytes, so a count above the bytes left cannot be genuine.
  if (!fieldCount || *fieldCount > static_cast<std::uint64_t>(end_ - position_)) {
    return std::nullopt;
  }
  std::vector<std::string> fields;
  for (std::uint64_t i = 0; i < *fieldCount; ++i) {
    const std::optional<std::uint64_t> size = readLength();
    // Checked before the string is allocated, so a damaged length cannot ask for more memory than
    // the file has bytes left.
    if (!size || *size > static_cast<std::uint64_t>(end_ - position_)) return std::nullopt;
    std::string field(*size, '\0');
    if (std::fread(field.data(), 1, field.size(), file_) != field.size()) return std::nullopt;
    position_ += static_cast<std::int64_t>(field.size());
    fields.push_back(std::move(field));
  }
  return fields;
}

std::optional<std::vector<std::string>> RecordFile::read(std::size_t index) {
  if (failed_ || index >= count_) return std::nullopt;
  // Records vary in size and have no index, so an earlier one is found only by starting over:
  // after record 5, asking for 2 reads 0, 1 and 2.
  if (index < nextIndex_) {
    nextIndex_ = 0;
    nextOffset_ = 0;
  }
  // After an append the seek is required even at the right offset, since stdio must be
  // repositioned between writing and reading.
  if ((writing_ || position_ != nextOffset_) && !seekTo(nextOffset_)) {
    failed_ = true;
    return std::nullopt;
  }
  writing_ = false;
  while (true) {
    std::optional<std::vector<std::string>> record = readNext();
    if (!record) {
      failed_ = true;
      return std::nullopt;
    }
    ++nextIndex_;
    // Moved only past a complete record, so it stays a record boundary; appends leave it alone.
    nextOffset_ = position_;
    if (nextIndex_ == index + 1) return record;
  }
}

}  // namespace pagequilt
