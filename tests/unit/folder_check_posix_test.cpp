// Folder questions on Linux: links followed, and why a folder cannot be
// listed.
#include "platform/folder_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/unit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(FolderCheckPosix, IsFolderFollowsLinks) {
  const fs::path dir = scratchPath("foldercheck");
  // Leftovers must go first: creating a link under a name that already exists throws.
  fs::remove_all(dir);
  fs::create_directories(dir / "real");
  std::ofstream(dir / "file.txt") << "x";
  fs::create_directory_symlink(dir / "real", dir / "link-to-folder");
  fs::create_symlink(dir / "file.txt", dir / "link-to-file");
  // The target is not created, so following this link ends nowhere and the answer must be false,
  // the same as for a missing name.
  fs::create_symlink(dir / "nowhere", dir / "dangling");

  const struct Row {
    const char* name;
    bool folder;
  } rows[] = {
      {"real", true},          {"link-to-folder", true}, {"file.txt", false},
      {"link-to-file", false}, {"dangling", false},      {"missing", false},
  };
  for (const Row& row : rows) EXPECT_EQ(isFolder((dir / row.name).string()), row.folder) << row.name;
  fs::remove_all(dir);
}

TEST(FolderCheckPosix, ListErrorNamesTheOperationAndThePath) {
  // The two cases differ in kind: the first path does not exist and carries the system's error
  // text, while /proc does exist and is a folder, yet is refused with a text of its own.
  EXPECT_EQ(folderListError("/sk-no-such-folder"), "open /sk-no-such-folder: No such file or directory");
  EXPECT_EQ(folderListError("/proc"), "open /proc: the folder cannot be listed");
}

}  // namespace
