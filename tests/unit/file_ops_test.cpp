/*
 * Exercises writing, reading, renaming and tree removal on real files under one folder in the
 * temporary directory. Each test starts from an empty root and builds its paths with at();
 * failures are read from the returned status, not from exceptions.
 */
#include "platform/file_ops.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/paths.h"

namespace {

class FileOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears what an aborted run may have left, since the folder name is fixed. For the same
    // reason two runs at once would disturb each other.
    removeTree(root_);
    ASSERT_TRUE(createDirectories(root_));
  }
  void TearDown() override { removeTree(root_); }

  std::string at(std::initializer_list<std::string_view> parts) {
    std::string path = root_;
    for (std::string_view part : parts) path = joinPath({path, part});
    return path;
  }

  const std::string root_ = joinPath({tempDir(), "sk-file-ops-test"});
};

TEST_F(FileOpsTest, WriteReplacingThenReadBack) {
  const std::string path = at({"program"});
  ASSERT_TRUE(writeFileReplacing(path, "old content", false).ok());
  // The explicit length keeps the bytes after the NUL: 3 + 1 + 5 = 9. Without it the string would
  // end at "new".
  ASSERT_TRUE(writeFileReplacing(path, std::string("new\0bytes", 9), true).ok());
  std::string bytes;
  ASSERT_TRUE(readWholeFile(path, bytes).ok());
  EXPECT_EQ(bytes, std::string("new\0bytes", 9));
  EXPECT_FALSE(readWholeFile(at({"missing"}), bytes).ok());
  // The parent folder does not exist, and writing does not create it.
  EXPECT_FALSE(writeFileReplacing(at({"missing", "file"}), "x", false).ok());
}

TEST_F(FileOpsTest, RenameReplacesTheTarget) {
  ASSERT_TRUE(writeFileReplacing(at({"a"}), "new", false).ok());
  ASSERT_TRUE(writeFileReplacing(at({"b"}), "old", false).ok());
  ASSERT_TRUE(renameReplacing(at({"a"}), at({"b"})).ok());
  std::string bytes;
  ASSERT_TRUE(readWholeFile(at({"b"}), bytes).ok());
  EXPECT_EQ(bytes, "new");
  EXPECT_FALSE(pathExists(at({"a"})));
  // "a" is gone after the first rename, so the second has no source and must give an error text.
  EXPECT_NE(renameReplacing(at({"a"}), at({"b"})).error, "");
}

TEST_F(FileOpsTest, RemoveTreeDeletesEverythingInsideButNotWhatALinkPointsTo) {
  ASSERT_TRUE(createDirectories(at({"tree", "a", "b"})));
  ASSERT_TRUE(createDirectories(at({"outside"})));
  for (const std::string& file :
       {at({"tree", "top.txt"}), at({"tree", "a", "b", "deep.txt"}), at({"outside", "keep.txt"})})
    ASSERT_TRUE(writeFileReplacing(file, "x", false).ok()) << file;
  std::error_code linkError;
  // Takes the error code because a system may refuse to make links, and the test is still useful
  // then. The message below tells which case ran.
  std::filesystem::create_directory_symlink(at({"outside"}), at({"tree", "a", "link"}), linkError);

  removeTree(at({"tree"}));
  EXPECT_FALSE(pathExists(at({"tree"})));
  EXPECT_TRUE(pathExists(at({"outside", "keep.txt"})))
      << (linkError ? "no link was made" : "through the link");
  removeTree(at({"tree"}));  // already gone: nothing happens
}

}  // namespace
