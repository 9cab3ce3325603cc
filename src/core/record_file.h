// Records kept on disk instead of in memory: a run appends them one after
// another and reads them back by number, cheaply when in the order written.
// Each record is a list of byte strings of any content.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagequilt {

class RecordFile {
 public:
  // Creates (or empties) the file at path; it is removed when the object goes.
  explicit RecordFile(std::string path);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Appends a record; false when it could not be written.
  bool append(const std::vector<std::string_view>& fields);
  // The record with the number (0 is the first appended); nothing when there
  // is no such record or the file could not be read.
  std::optional<std::vector<std::string>> read(std::size_t index);

  std::size_t count() const { return count_; }
  // Whether a record could not be written or read back.
  bool failed() const { return failed_; }

  // Hands what was appended to the file, for readers; false when it fails.
  bool flush();

  // Lets the file go once nothing is appended or read any more (what is,
  // fails); it is still removed when the object goes.
  void close();

 private:
  // Where a reading of the file stands: its stream, where the stream
  // stands, and the record that begins at nextOffset.
  struct Cursor {
    std::FILE* file = nullptr;
    std::int64_t position = 0;
    std::size_t nextIndex = 0;
    std::int64_t nextOffset = 0;
  };

 public:
  // Reads the records through a handle of its own, so that several threads
  // can each read with one: only those written before a flush, and only
  // while nothing is appended.
  class Reader {
   public:
    explicit Reader(const RecordFile& records);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    std::optional<std::vector<std::string>> read(std::size_t index);
    bool failed() const { return failed_; }

   private:
    const RecordFile& records_;
    Cursor cursor_;
    bool failed_ = false;
  };

 private:
  // A record's offset is kept for every kCheckpointEvery-th record, so that
  // a read that goes back or far ahead begins near it, not at the first.
  static constexpr std::size_t kCheckpointEvery = 64;

  std::optional<std::vector<std::string>> readAt(Cursor& cursor, std::size_t index,
                                                 bool mustSeek) const;
  static bool seekTo(Cursor& cursor, std::int64_t offset);
  std::optional<std::vector<std::string>> readNext(Cursor& cursor) const;

  std::string path_;
  Cursor cursor_;  // its stream writes the records too
  std::size_t count_ = 0;
  std::int64_t end_ = 0;  // where the next record is written
  std::vector<std::int64_t> checkpoints_;
  bool writing_ = false;
  bool failed_ = false;
  bool closed_ = false;
};

}  // namespace pagequilt
