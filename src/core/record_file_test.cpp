/*
 * Checks that records come back byte for byte, whether read through the file object between
 * appends or through several readers at once. A record's content follows from its number, so each
 * expected value is built again instead of stored. The tests also tell a number out of range,
 * which leaves failed() false, from a closed or unopened file, which sets it.
 */
#include "core/record_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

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
    for (std::size_t n : {0, 1, 2, 30, 31, 5, 49, 10}) {
      SCOPED_TRACE(n);
      EXPECT_EQ(record(n), file.read(n));
    }
    // Appending after reading, then reading on from where the reads stood.
    for (std::size_t n = 50; n < 60; ++n) ASSERT_TRUE(append(file, record(n)));
    // The read of 10 left the cursor at record 11, but the appends moved the stream to the end, so
    // this passes only if the read seeks back.
    EXPECT_EQ(record(11), file.read(11));
    EXPECT_EQ(record(59), file.read(59));
    EXPECT_EQ(std::nullopt, file.read(60));
    EXPECT_EQ(60u, file.count());
    EXPECT_FALSE(file.failed());
    // Let go, the file stays until the object goes; what is read or
    // appended then fails.
    file.close();
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(file.failed());
    EXPECT_EQ(std::nullopt, file.read(0));
    EXPECT_FALSE(append(file, record(60)));
    EXPECT_TRUE(file.failed());
  }
  EXPECT_FALSE(std::filesystem::exists(path)) << "the file goes with the object";
}

TEST(RecordFileTest, ReadersOnThreadsOfTheirOwnReadEveryRecordInAnyOrder) {
  RecordFile file(::testing::TempDir() + "record-file-readers");
  for (std::size_t n = 0; n < 300; ++n) ASSERT_TRUE(append(file, record(n)));
  // Readers open the file anew and would miss records still in the writing stream's buffer.
  ASSERT_TRUE(file.flush());
  // Each thread in its own order: forwards, backwards, leaps both ways.
  const std::vector<std::vector<std::size_t>> orders = {{0, 1, 2, 63, 64, 65, 299},
                                                        {299, 298, 200, 128, 127, 0},
                                                        {150, 10, 250, 64, 63, 64, 290, 5},
                                                        {1, 299, 2, 298}};
  std::vector<std::vector<std::optional<std::vector<std::string>>>> got(orders.size());
  std::vector<std::thread> threads;
  std::vector<std::unique_ptr<RecordFile::Reader>> readers;
  for (std::size_t t = 0; t < orders.size(); ++t) {
    readers.push_back(std::make_unique<RecordFile::Reader>(file));
  }
  for (std::size_t t = 0; t < orders.size(); ++t) {
    threads.emplace_back([&, t] {
      // Each thread fills its own element of got, sized beforehand, so no lock is needed; the
      // results are compared after the joins.
      for (std::size_t n : orders[t]) got[t].push_back(readers[t]->read(n));
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < orders.size(); ++t) {
    for (std::size_t i = 0; i < orders[t].size(); ++i) {
      SCOPED_TRACE(orders[t][i]);
      EXPECT_EQ(record(orders[t][i]), got[t][i]);
    }
    EXPECT_EQ(std::nullopt, readers[t]->read(300));
    EXPECT_FALSE(readers[t]->failed());
  }
  // The owner's own stream still reads after the readers have used theirs.
  EXPECT_EQ(record(299), file.read(299));
  EXPECT_EQ(record(3), file.read(3));
}

TEST(RecordFileTest, AFileThatCannotBeMadeFailsInsteadOfLosingRecordsSilently) {
  // Opening a file does not create its missing directory, so the constructor's open fails.
  RecordFile file(::testing::TempDir() + "no-such-directory/records");
  EXPECT_TRUE(file.failed());
  EXPECT_FALSE(append(file, record(1)));
  EXPECT_EQ(std::nullopt, file.read(0));
}

}  // namespace
}  // namespace pagequilt
