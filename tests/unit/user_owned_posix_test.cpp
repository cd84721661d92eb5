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
#include <functional>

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
  const struct Row {
    const char* name;
    std::function<void(const fs::path&)> make;  // what is at the path before
    bool needsOther;
    bool ok;
    mode_t mode;  // afterwards
  } rows[] = {
      {"missing: made for the user alone", [](const fs::path&) {}, false, true, 0700},
      {"missing with its parents", [](const fs::path& p) { fs::remove(p.parent_path()); }, false, true, 0700},
      {"open to everybody: closed", [](const fs::path& p) { fs::create_directory(p); chmod(p.c_str(), 0777); },
       false, true, 0700},
      {"sticky and open to everybody: closed",
       [](const fs::path& p) { fs::create_directory(p); chmod(p.c_str(), 01777); }, false, true, 0700},
      {"open to its group: closed", [](const fs::path& p) { fs::create_directory(p); chmod(p.c_str(), 0770); },
       false, true, 0700},
      {"readable by others: left so", [](const fs::path& p) { fs::create_directory(p); chmod(p.c_str(), 0755); },
       false, true, 0755},
      {"own link to own folder",
       [](const fs::path& p) {
         fs::create_directory(p.string() + "-real");
         chmod((p.string() + "-real").c_str(), 0777);
         fs::create_directory_symlink(p.string() + "-real", p);
       },
       false, true, 0700},
      {"a file in the way", [](const fs::path& p) { std::ofstream(p) << "x"; }, false, false, 0},
      {"another user's", [](const fs::path& p) { fs::create_directory(p); chmod(p.c_str(), 0700); giveAway(p); },
       true, false, 0700},
      {"another user's, open to everybody: left alone",
       [](const fs::path& p) { fs::create_directory(p); chmod(p.c_str(), 0777); giveAway(p); }, true, false, 0777},
      {"another user's link to own folder",
       [](const fs::path& p) {
         fs::create_directory(p.string() + "-real");
         fs::create_directory_symlink(p.string() + "-real", p);
         giveAway(p);
       },
       true, false, 0755},
      {"own link to another user's folder",
       [](const fs::path& p) {
         fs::create_directory(p.string() + "-real");
         giveAway(p.string() + "-real");
         fs::create_directory_symlink(p.string() + "-real", p);
       },
       true, false, 0755},
  };
  int n = 0;
  for (const Row& row : rows) {
    if (row.needsOther && !kCanGiveAway) continue;
    const fs::path path = dir_ / std::to_string(++n) / "TarnwickSeekwell";
    fs::create_directories(path.parent_path());
    row.make(path);
    const FileStatus status = makeUserFolder(path.string());
    EXPECT_EQ(status.ok(), row.ok) << row.name << ": " << status.error;
    if (row.mode) {
      EXPECT_EQ(modeOf(path), row.mode) << row.name;
    }
    if (row.needsOther) {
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
      {"own", true},
      {"other", false},
      {"own-link-to-other", false},
      {"other-link-to-own", false},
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
