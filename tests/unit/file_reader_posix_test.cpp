// What the reader refuses to open on Linux, and reading to the end.
#include "platform/file_reader.h"
#include "tests/unit/scratch_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class FileReaderPosix : public ScratchDirTest {
 protected:
  // The base class's SetUp runs first, then ten known bytes go into its folder.
  void SetUp() override {
    ScratchDirTest::SetUp();
    std::ofstream(dir_ / "file.txt") << "0123456789";
  }
};

TEST_F(FileReaderPosix, OpensOnlyRegularFiles) {
  // A plain blocking open of a FIFO for reading waits until a writer comes. None ever does here,
  // so a reader that opened it that way would hang the test instead of failing it.
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir_ / "file.txt", dir_ / "link-to-file");
  fs::create_symlink(dir_ / "fifo", dir_ / "link-to-fifo");
  const struct Row {
    const char* name;
    fs::path path;
    bool opens;
  } rows[] = {
      {"regular file", dir_ / "file.txt", true},
      {"link to a regular file", dir_ / "link-to-file", true},
      {"FIFO without a writer", dir_ / "fifo", false},
      {"link to a FIFO", dir_ / "link-to-fifo", false},
      {"character device", "/dev/zero", false},
      {"folder", dir_, false},
      {"missing", dir_ / "missing", false},
  };
  for (const Row& row : rows) EXPECT_EQ(FileReader::open(row.path.string()).has_value(), row.opens) << row.name;
}

TEST_F(FileReaderPosix, ReadsInOrderUntilTheEnd) {
  std::optional<FileReader> reader = FileReader::open((dir_ / "file.txt").string());
  ASSERT_TRUE(reader);
  // Smaller than the ten bytes in the file, so one read cannot deliver them all; full reads would
  // give 4, 4 and 2 bytes, then 0.
  char buffer[4];
  std::string got;
  std::int64_t n;
  while ((n = reader->read(buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
  // The loop also ends on a negative result, so this check tells the end of the file from an
  // error.
  EXPECT_EQ(n, 0);
  EXPECT_EQ(got, "0123456789");
}

}  // namespace
