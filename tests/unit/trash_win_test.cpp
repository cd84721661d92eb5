// The recycle bin through the shell's file operation, under Wine. Wine 8's
// file operation object exists but does not carry out deletions, so what
// is checked is what holds either way: an item is either gone with
// success or still in place with a reason, and a missing one is refused.
#include <gtest/gtest.h>

#include "desktop/trash.h"
#include "platform/env.h"
#include "platform/file_ops.h"
#include "platform/fs.h"
#include "platform/new_file.h"
#include "platform/paths.h"

namespace {

class TrashWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = joinPath({tempDir(), "sk-trash-test"});
    removeTree(dir_);
    ASSERT_TRUE(createDirectories(dir_));
  }
  void TearDown() override { removeTree(dir_); }
  std::string dir_;
};

TEST_F(TrashWinTest, AnItemIsRecycledOrLeftInPlaceWithAReason) {
  const std::string files[] = {joinPath({dir_, "report.txt"}), joinPath({dir_, "caf\xC3\xA9 n\xC2\xB0 1.txt"})};
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    CreatedFile created = NewFile::create(path);
    ASSERT_TRUE(created.file);
    ASSERT_TRUE(created.file->write("content").ok());
    ASSERT_TRUE(created.file->close().ok());
    const FileStatus status = moveToTrash(path);
    if (status.ok()) {
      EXPECT_FALSE(pathExists(path)) << "said moved, but still there";
    } else {
      EXPECT_TRUE(pathExists(path)) << "failed (" << status.error << ") and yet gone";
      EXPECT_NE(status.error.find(path), std::string::npos) << status.error;
    }
  }
}

TEST_F(TrashWinTest, RefusesWhatIsNotThere) {
  const struct {
    const char* name;
    std::string path;
  } rows[] = {{"missing", joinPath({dir_, "gone.txt"})}, {"NUL inside", dir_ + std::string("\\a\0b", 4)}};
  for (const auto& row : rows) {
    const FileStatus status = moveToTrash(row.path);
    EXPECT_FALSE(status.ok()) << row.name;
    EXPECT_FALSE(status.error.empty()) << row.name;
  }
}

}  // namespace
