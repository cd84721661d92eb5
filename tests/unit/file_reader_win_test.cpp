// What the reader refuses to open on Windows, and reading a file that
// another program holds open for writing. Run under Wine.
#include "platform/file_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/win.h"
#include "tests/unit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

class FileReaderWin : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    std::ofstream(dir_ / "file.txt", std::ios::binary) << "0123456789";
  }
};

TEST_F(FileReaderWin, OpensOnlyDiskFiles) {
  const struct Row {
    const char* name;
    std::string path;
    bool opens;
  } rows[] = {
      {"disk file", (dir_ / "file.txt").string(), true},
      {"device name", "NUL", false},
      {"folder", dir_.string(), false},
      {"missing", (dir_ / "missing").string(), false},
  };
  for (const Row& row : rows) EXPECT_EQ(FileReader::open(row.path).has_value(), row.opens) << row.name;
}

TEST_F(FileReaderWin, ReadsAFileOpenForWritingElsewhere) {
  const std::wstring path = widen((dir_ / "file.txt").string());
  // A typical writer lets others read but not write; the reader must not
  // ask for more than that.
  const HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  std::optional<FileReader> reader = FileReader::open((dir_ / "file.txt").string());
  CloseHandle(writer);
  ASSERT_TRUE(reader);
  char buffer[4];
  std::string got;
  std::int64_t n;
  while ((n = reader->read(buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(got, "0123456789");
}

}  // namespace
