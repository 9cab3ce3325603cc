/*
 * Writes records to a file in the test's temporary directory, reads them back by number in a mixed
 * order, and checks that the file is gone once the object is. A second test opens a path whose
 * directory is absent and expects failure from each call.
 */
#include "core/record_file.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pagequilt {
namespace {

std::vector<std::string> record(std::size_t n) {
  // Any bytes: empty fields, NULs, long fields.
  return {std::to_string(n), std::string("a\0b", 3), "", std::string(n % 7 * 1000, 'x')};
}

bool append(RecordFile& file, const std::vector<std::string>& fields) {
  return file.append(std::vector<std::string_view>(fields.begin(), fields.end()));
}

TEST(RecordFileTest, RecordsComeBackInAndOutOfOrderWhileMoreAreWritten) {
  const std::string path = ::testing::TempDir() + "record-file-test";
  {
    RecordFile file(path);
    for (std::size_t n = 0; n < 50; ++n) ASSERT_TRUE(append(file, record(n)));
    // Runs (0, 1, 2 and 30, 31) alternate with jumps forward and back. Record 49 ends in an empty
    // field, as 49 % 7 is 0, while record 5 ends in 5000 bytes.
    for (std::size_t n : {0, 1, 2, 30, 31, 5, 49, 10}) {
      SCOPED_TRACE(n);
      EXPECT_EQ(record(n), file.read(n));
    }
    // Appending after reading, then reading on from where the reads stood.
    for (std::size_t n = 50; n < 60; ++n) ASSERT_TRUE(append(file, record(n)));
    EXPECT_EQ(record(11), file.read(11));
    EXPECT_EQ(record(59), file.read(59));
    // The numbers run from 0 to 59, so 60 is just past the end; asking for it must not set the
    // failed state checked below.
    EXPECT_EQ(std::nullopt, file.read(60));
    EXPECT_EQ(60u, file.count());
    EXPECT_FALSE(file.failed());
  }
  EXPECT_FALSE(std::filesystem::exists(path)) << "the file goes with the object";
}

TEST(RecordFileTest, AFileThatCannotBeMadeFailsInsteadOfLosingRecordsSilently) {
  RecordFile file(::testing::TempDir() + "no-such-directory/records");
  EXPECT_TRUE(file.failed());
  EXPECT_FALSE(append(file, record(1)));
  EXPECT_EQ(std::nullopt, file.read(0));
}

}  // namespace
}  // namespace pagequilt
