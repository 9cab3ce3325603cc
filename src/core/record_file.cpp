/*
 * Stores each record as a field count followed by its fields, each behind its own length, and
 * finds records again by skipping forward from saved offsets. One stream serves both the appends
 * and the owner's reads, so writing_ tells which came last and when to reposition. Readers run the
 * same reading code on a stream and cursor of their own, but share the owner's checkpoints, count
 * and end offset without a lock. A failed write or read sets a flag that is not cleared and
 * refuses later work.
 */
#include "core/record_file.h"

#include <array>

namespace pagequilt {
namespace {

constexpr std::size_t kLengthBytes = 8;

// Lowest byte first whatever the machine's byte order: 300 becomes 44, 1 and six zero bytes.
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
  cursor_.file = std::fopen(path_.c_str(), "w+b");
  failed_ = cursor_.file == nullptr;
}

RecordFile::~RecordFile() {
  // After a failed open there is nothing of this object's to remove; after close() there still is.
  if (cursor_.file == nullptr && !closed_) return;
  close();
  std::remove(path_.c_str());
}

void RecordFile::close() {
  if (cursor_.file == nullptr) return;
  std::fclose(cursor_.file);
  cursor_.file = nullptr;
  closed_ = true;
}

bool RecordFile::seekTo(Cursor& cursor, std::int64_t offset) {
  if (fseeko(cursor.file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  cursor.position = offset;
  return true;
}

bool RecordFile::append(const std::vector<std::string_view>& fields) {
  // A stdio stream must be positioned whenever it turns from reading to writing.
  if (failed_ || closed_ || (!writing_ && !seekTo(cursor_, end_))) {
    failed_ = true;
    return false;
  }
  // Taken before the write, while end_ is still this record's start: records 0, 64 and 128 fill
  // entries 0, 1 and 2.
  if (count_ % kCheckpointEvery == 0) checkpoints_.push_back(end_);
  std::int64_t written = 0;
  auto put = [&](const void* data, std::size_t size) {
    if (std::fwrite(data, 1, size, cursor_.file) != size) return false;
    written += static_cast<std::int64_t>(size);
    return true;
  };
  bool ok = put(encodedLength(fields.size()).data(), kLengthBytes);
  for (std::string_view field : fields) {
    ok = ok && put(encodedLength(field.size()).data(), kLengthBytes) &&
         put(field.data(), field.size());
  }
  cursor_.position = end_ += written;
  writing_ = true;
  if (!ok) failed_ = true;
  ++count_;
  return ok;
}

std::optional<std::vector<std::string>> RecordFile::readNext(Cursor& cursor) const {
  std::array<unsigned char, kLengthBytes> length{};
  auto readLength = [&]() -> std::optional<std::uint64_t> {
    if (std::fread(length.data(), 1, kLengthBytes, cursor.file) != kLengthBytes) {
      return std::nullopt;
    }
    cursor.position += kLengthBytes;
    return decodedLength(length);
  };
  const std::optional<std::uint64_t> fieldCount = readLength();
  // Each field takes at least its eight length bytes, so a count above the bytes left cannot be
  // genuine. The sizes below are held to the same limit before memory is taken for them.
  if (!fieldCount || *fieldCount > static_cast<std::uint64_t>(end_ - cursor.position)) {
    return std::nullopt;
  }
  std::vector<std::string> fields;
  for (std::uint64_t i = 0; i < *fieldCount; ++i) {
    const std::optional<std::uint64_t> size = readLength();
    if (!size || *size > static_cast<std::uint64_t>(end_ - cursor.position)) return std::nullopt;
    std::string field(*size, '\0');
    if (std::fread(field.data(), 1, field.size(), cursor.file) != field.size()) {
      return std::nullopt;
    }
    cursor.position += static_cast<std::int64_t>(field.size());
    fields.push_back(std::move(field));
  }
  return fields;
}

std::optional<std::vector<std::string>> RecordFile::readAt(Cursor& cursor, std::size_t index,
                                                           bool mustSeek) const {
  // Reading on is preferred while the target is less than 64 records ahead. With nextIndex 10,
  // record 70 is reached from 10, but record 200 starts at checkpoint 3, record 192, and passes
  // eight records. Callers check index against count_, so the checkpoint exists.
  if (index < cursor.nextIndex || index >= cursor.nextIndex + kCheckpointEvery) {
    const std::size_t checkpoint = index / kCheckpointEvery;
    cursor.nextIndex = checkpoint * kCheckpointEvery;
    cursor.nextOffset = checkpoints_[checkpoint];
  }
  // Reads in order need no seek and go on from the stream's buffer. mustSeek is set after a write,
  // because C requires a reposition between output and input on one stream.
  if ((mustSeek || cursor.position != cursor.nextOffset) && !seekTo(cursor, cursor.nextOffset)) {
    return std::nullopt;
  }
  while (true) {
    std::optional<std::vector<std::string>> record = readNext(cursor);
    if (!record) return std::nullopt;
    ++cursor.nextIndex;
    cursor.nextOffset = cursor.position;
    if (cursor.nextIndex == index + 1) return record;
  }
}

std::optional<std::vector<std::string>> RecordFile::read(std::size_t index) {
  if (failed_ || index >= count_) return std::nullopt;
  if (closed_) {
    failed_ = true;
    return std::nullopt;
  }
  std::optional<std::vector<std::string>> record = readAt(cursor_, index, writing_);
  // Makes the next append seek back to end_ before it writes.
  writing_ = false;
  if (!record) failed_ = true;
  return record;
}

bool RecordFile::flush() {
  // If a read came last, the seek before it has already written the buffer out.
  if (!failed_ && !closed_ && writing_ && std::fflush(cursor_.file) != 0) failed_ = true;
  return !failed_ && !closed_;
}

RecordFile::Reader::Reader(const RecordFile& records) : records_(records) {
  if (records.failed_ || records.closed_) {
    failed_ = true;
    return;
  }
  cursor_.file = std::fopen(records.path_.c_str(), "rbe");
  failed_ = cursor_.file == nullptr;
}

RecordFile::Reader::~Reader() {
  if (cursor_.file != nullptr) std::fclose(cursor_.file);
}

std::optional<std::vector<std::string>> RecordFile::Reader::read(std::size_t index) {
  if (failed_ || index >= records_.count_) return std::nullopt;
  std::optional<std::vector<std::string>> record = records_.readAt(cursor_, index, false);
  if (!record) failed_ = true;
  return record;
}

}  // namespace pagequilt
