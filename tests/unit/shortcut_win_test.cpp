// Shell links written by createShortcut, read back through the shell-link
// object under Wine.
#include <gtest/gtest.h>

#include "desktop/shortcut.h"
#include "platform/env.h"
#include "platform/file_ops.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "win_readback.h"

namespace {

// Gives each test an empty folder and removes it afterwards.
class ShortcutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = joinPath({tempDir(), "sk-shortcut-test"});
    // Clears what an interrupted run may have left, so that a link read back was written by this
    // test.
    removeTree(dir_);
    ASSERT_TRUE(createDirectories(dir_));
  }
  void TearDown() override { removeTree(dir_); }
  std::string dir_;
};

TEST_F(ShortcutTest, WritesTargetArgumentsFolderIconAndDescription) {
  // The row without arguments also shows that an empty text clears the "-x" of the link written
  // before it.
  const struct {
    const char* name;
    const char* arguments;
  } rows[] = {{"Seekwell.lnk", ""}, {"Uninstall Seekwell.lnk", "--uninstall"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string link = joinPath({dir_, row.name});
    const ShortcutSpec spec{link,
                            "C:\\Programs\\Tarnwick Seekwell\\Seekwell.exe",
                            row.arguments,
                            "C:\\Programs\\Tarnwick Seekwell",
                            "C:\\Programs\\Tarnwick Seekwell\\Seekwell.exe",
                            "Find any file on your PC - tarnwick.example"};
    // Written twice: the second replaces the first.
    ASSERT_TRUE(createShortcut({link, "C:\\old.exe", "-x", "C:\\", "C:\\old.exe", "old"}).ok());
    // The first link differs in target, arguments, folder, icon path and description, so anything
    // left over from it would show in the checks below.
    ASSERT_TRUE(createShortcut(spec).ok());
    const std::optional<LinkContent> read = readLink(link);
    // The checks below read through the optional, so the test has to stop here if the link cannot
    // be read.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->target, spec.target);
    EXPECT_EQ(read->arguments, row.arguments);
    EXPECT_EQ(read->workingDir, spec.workingDir);
    EXPECT_EQ(read->description, spec.description);
    EXPECT_EQ(read->iconPath, spec.iconPath);
    EXPECT_EQ(read->iconIndex, 0);
  }
}

TEST_F(ShortcutTest, AMissingFolderFailsWithThePath) {
  const std::string link = joinPath({dir_, "missing", "Seekwell.lnk"});
  // The folder is not created on the way: the call fails, its error names the whole path of the
  // link, and no file appears.
  EXPECT_EQ(createShortcut({link, "C:\\a.exe", "", "C:\\", "C:\\a.exe", "a"}).error,
            "cannot save shortcut " + link);
  EXPECT_FALSE(pathExists(link));
}

}  // namespace
