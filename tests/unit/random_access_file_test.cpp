/*
 * Opens real files in the fixture's scratch folder, reads them at given offsets and asks what kind
 * of thing was opened. The files are written through temporary ofstreams, which close at the end
 * of their statement, so the bytes are on disk before the path is opened again. A failed open
 * shows as an empty optional, and a folder opens just as a file does and is told apart only by
 * info.
 */
#include "platform/random_access_file.h"
#include "tests/unit/scratch_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class RandomAccessFileTest : public ScratchDirTest {
 protected:
};

TEST_F(RandomAccessFileTest, ReadsAnyPartByPosition) {
  const fs::path path = dir_ / u8"dätä €.bin";
  std::ofstream(path, std::ios::binary) << "0123456789";
  // u8string holds char8_t, which does not convert to std::string, so the bytes are copied over;
  // path.string() need not give UTF-8 on Windows.
  const std::u8string utf8 = path.u8string();
  std::optional<RandomAccessFile> file = RandomAccessFile::open(std::string(utf8.begin(), utf8.end()));
  ASSERT_TRUE(file);
  const struct Row {
    const char* name;
    std::int64_t offset;
    size_t size;
    std::string bytes;
  } rows[] = {
      {"the end first", 7, 3, "789"},         {"then the start", 0, 4, "0123"},
      {"asking past the end", 8, 10, "89"},   {"starting at the end", 10, 4, ""},
      {"starting past the end", 1000, 4, ""},
  };
  // The rows share one open file, so reading the end before the start shows that no earlier read
  // moves a later one.
  for (const Row& row : rows) {
    std::string buffer(row.size, '\0');
    const std::int64_t got = file->readAt(row.offset, buffer.data(), buffer.size());
    ASSERT_GE(got, 0) << row.name;
    // A short read is no failure: 10 bytes asked for at offset 8 give 2, and at or past the end
    // the count is 0.
    EXPECT_EQ(buffer.substr(0, static_cast<size_t>(got)), row.bytes) << row.name;
  }
}

TEST_F(RandomAccessFileTest, TellsWhatWasOpened) {
  const fs::path path = dir_ / "f.txt";
  std::ofstream(path, std::ios::binary) << "hello";
  // 2001-09-09 01:46:40 UTC; whole seconds, since the C library that
  // sets the time on Windows takes no fractions.
  const auto when = std::chrono::file_clock::from_sys(
      std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(1000000000000)));
  // Set only after the stream has closed, since a later write would change the time again.
  fs::last_write_time(path, when);

  std::optional<RandomAccessFile> file = RandomAccessFile::open(path.string());
  ASSERT_TRUE(file);
  FileInfo info;
  ASSERT_TRUE(file->info(info));
  EXPECT_TRUE(info.isRegular);
  EXPECT_FALSE(info.isDir);
  EXPECT_EQ(info.size, 5);
  EXPECT_EQ(info.modifiedMs, 1000000000000);

  std::optional<RandomAccessFile> folder = RandomAccessFile::open(dir_.string());
  ASSERT_TRUE(folder);
  // info still holds the file's answers here, so both flags must be written anew.
  ASSERT_TRUE(folder->info(info));
  EXPECT_TRUE(info.isDir);
  EXPECT_FALSE(info.isRegular);
}

TEST_F(RandomAccessFileTest, OpensNothingThatIsNotThere) {
  EXPECT_FALSE(RandomAccessFile::open((dir_ / "missing").string()));
  EXPECT_FALSE(RandomAccessFile::open(""));
}

}  // namespace
