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

 private:
  bool seekTo(std::int64_t offset);
  std::optional<std::vector<std::string>> readNext();

  std::string path_;
  std::FILE* file_ = nullptr;
  std::size_t count_ = 0;
  std::int64_t end_ = 0;       // where the next record is written
  std::int64_t position_ = 0;  // where the stream stands
  std::size_t nextIndex_ = 0;  // the record that begins at nextOffset_
  std::int64_t nextOffset_ = 0;
  bool writing_ = false;
  bool failed_ = false;
};

}  // namespace pagequilt
