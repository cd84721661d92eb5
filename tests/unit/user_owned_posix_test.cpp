// The user's own folders and files on Linux: the configuration folder is
// closed to other users or refused, and what another user put in it is
// passed over by every reader. Rows about another user's files need root,
// which can give a file to another user.
#include "platform/user_owned.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/locations.h"
#include "index/index_file.h"
#include "index/index_places.h"
#include "index/index_store.h"
#include "news/news_state.h"
#include "tests/unit/index_tree.h"
#include "tests/unit/scratch_dir.h"
#include "tests/unit/test_env.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;
const bool kCanGiveAway = geteuid() == 0;

void giveAway(const fs::path& path) { ASSERT_EQ(lchown(path.c_str(), kOtherUser, kOtherUser), 0) << path; }

mode_t modeOf(const fs::path& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

class UserOwnedPosix : public ScratchDirTest {};

TEST_F(UserOwnedPosix, FoldersAreClosedToOthersOrRefused) {
  // What is at the path before: nothing, a folder, a file, or a link to a
  // folder beside it (made by the user or by another user).
  enum class Made { nothing, folder, file, ownLink, othersLink };
  const struct Row {
    const char* name;
    Made made;
    mode_t modeBefore;  // of the folder, or of the folder the link leads to
    bool othersFolder;  // that folder is another user's
    bool ok;
    mode_t modeAfter;  // 0: none to check
  } rows[] = {
      {"missing: made for the user alone", Made::nothing, 0, false, true, 0700},
      {"open to everybody: closed", Made::folder, 0777, false, true, 0700},
      {"sticky and open to everybody: closed", Made::folder, 01777, false, true, 0700},
      {"open to its group: closed", Made::folder, 0770, false, true, 0700},
      {"readable by others: left so", Made::folder, 0755, false, true, 0755},
      {"own link to an own folder open to everybody", Made::ownLink, 0777, false, true, 0700},
      {"a file in the way", Made::file, 0, false, false, 0},
      {"another user's", Made::folder, 0700, true, false, 0700},
      {"another user's, open to everybody: left alone", Made::folder, 0777, true, false, 0777},
      {"another user's link to an own folder", Made::othersLink, 0755, false, false, 0755},
      {"own link to another user's folder", Made::ownLink, 0755, true, false, 0755},
  };
  int n = 0;
  for (const Row& row : rows) {
    const bool needsOther = row.othersFolder || row.made == Made::othersLink;
    if (needsOther && !kCanGiveAway) continue;
    // Each row's parent is missing, so that parents are made too.
    const fs::path path = dir_ / std::to_string(++n) / "TarnwickSeekwell";
    const fs::path folder = row.made == Made::ownLink || row.made == Made::othersLink
                                ? dir_ / (std::to_string(n) + "-real")
                                : path;
    if (row.made != Made::nothing) fs::create_directories(path.parent_path());
    if (row.made == Made::file) std::ofstream(path) << "x";
    if (row.made != Made::nothing && row.made != Made::file) {
      fs::create_directory(folder);
      chmod(folder.c_str(), row.modeBefore);
      if (row.othersFolder) giveAway(folder);
    }
    if (folder != path) fs::create_directory_symlink(folder, path);
    if (row.made == Made::othersLink) giveAway(path);

    const FileStatus status = makeUserFolder(path.string());
    EXPECT_EQ(status.ok(), row.ok) << row.name << ": " << status.error;
    if (row.modeAfter) {
      EXPECT_EQ(modeOf(path), row.modeAfter) << row.name;
    }
    if (needsOther) {
      EXPECT_NE(status.error.find("owned by another user"), std::string::npos) << row.name;
    }
    if (row.ok) {
      EXPECT_TRUE(fs::is_directory(path)) << row.name;
    }
  }
}

TEST_F(UserOwnedPosix, FilesOfAnotherUserAreNotTheUsers) {
  if (!kCanGiveAway) GTEST_SKIP() << "needs root to give a file to another user";
  std::ofstream(dir_ / "own") << "x";
  std::ofstream(dir_ / "other") << "x";
  giveAway(dir_ / "other");
  fs::create_symlink(dir_ / "other", dir_ / "own-link-to-other");
  fs::create_symlink(dir_ / "own", dir_ / "other-link-to-own");
  giveAway(dir_ / "other-link-to-own");
  const struct Row {
    const char* name;
    bool own;
  } rows[] = {
      {"own", true},      {"other", false}, {"own-link-to-other", false}, {"other-link-to-own", false},
      {"missing", false},
  };
  for (const Row& row : rows) EXPECT_EQ(isUserOwned((dir_ / row.name).string()), row.own) << row.name;
}

// The folder was open to everybody, and another user put their own files
// in it: the folder is closed, and each reader passes over their files as
// if there were none.
TEST_F(UserOwnedPosix, ReadersPassOverAnotherUsersFilesInTheConfigurationFolder) {
  if (!kCanGiveAway) GTEST_SKIP() << "needs root to give a file to another user";
  const fs::path folder = dir_ / "TarnwickSeekwell";
  fs::create_directory(folder);
  chmod(folder.c_str(), 0777);
  std::ofstream(folder / "index-places.json") << R"({"roots":["/planted"]})";
  std::ofstream(folder / "news.json") << R"({"read":["1"],"toasted":["1"]})";
  std::ofstream(folder / "index.bin", std::ios::binary)
      << encodeIndex({{"/planted", folderNode("/planted", {}, {"planted.txt"})}});
  for (const char* name : {"index-places.json", "news.json", "index.bin"}) giveAway(folder / name);
  ScopedEnv roaming("AppData", dir_.string());

  ASSERT_TRUE(configFolder().ok()) << configFolder().error;
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_FALSE(loadPlaces(placesPath())) << "places";
  EXPECT_FALSE(loadNewsState(newsStatePath()).Read) << "news";
  EXPECT_TRUE(IndexStore(indexFilePath(), [] { return IndexContent{}; }).load().empty()) << "index";
  std::string whyNot;
  EXPECT_FALSE(SavedIndexFile::open(indexFilePath(), whyNot));
  EXPECT_EQ(whyNot, "owned by another user");

  // The same files as the user's own are read.
  for (const char* name : {"index-places.json", "news.json", "index.bin"})
    ASSERT_EQ(lchown((folder / name).c_str(), geteuid(), getegid()), 0);
  EXPECT_TRUE(loadPlaces(placesPath()));
  EXPECT_TRUE(loadNewsState(newsStatePath()).Read);
  EXPECT_EQ(IndexStore(indexFilePath(), [] { return IndexContent{}; }).load().size(), 1u);
}

}  // namespace
