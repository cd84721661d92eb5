// The configuration folder on Linux: made for the user alone, closed to
// others when they could write to it, refused when another user owns it,
// and what another user put in it passed over by every reader. Rows about
// another user's files need root, which can give a file to another user.
#include "core/locations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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
  lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

class ConfigFolderPosix : public ScratchDirTest {};

TEST_F(ConfigFolderPosix, MadeForTheUserAloneOrRefused) {
  enum class Made { nothing, folder, file };
  const struct Row {
    const char* name;
    Made made;
    mode_t modeBefore;
    bool others;  // the folder is another user's
    bool ok;
    mode_t modeAfter;  // 0: none to check
  } rows[] = {
      {"missing, with its parents", Made::nothing, 0, false, true, 0700},
      {"open to everybody: closed", Made::folder, 0777, false, true, 0700},
      {"sticky and open to everybody: closed", Made::folder, 01777, false, true, 0700},
      {"open to its group: closed", Made::folder, 0770, false, true, 0700},
      {"a file in the way", Made::file, 0, false, false, 0},
      {"another user's", Made::folder, 0700, true, false, 0700},
      {"another user's, open to everybody: left alone", Made::folder, 0777, true, false, 0777},
  };
  int n = 0;
  for (const Row& row : rows) {
    if (row.others && !kCanGiveAway) continue;
    // AppData itself is missing too, so that parents are made.
    const fs::path appData = dir_ / std::to_string(++n) / "Roaming";
    const fs::path folder = appData / "TarnwickSeekwell";
    if (row.made != Made::nothing) fs::create_directories(appData);
    if (row.made == Made::file) std::ofstream(folder) << "x";
    if (row.made == Made::folder) {
      fs::create_directory(folder);
      chmod(folder.c_str(), row.modeBefore);
      if (row.others) giveAway(folder);
    }
    ScopedEnv roaming("AppData", appData.string());
    const ConfigFolder config = configFolder();
    EXPECT_EQ(config.path, folder.string()) << row.name;
    EXPECT_EQ(config.ok(), row.ok) << row.name << ": " << config.error;
    EXPECT_EQ(configPath("news.json").empty(), !row.ok) << row.name;
    if (row.modeAfter) {
      EXPECT_EQ(modeOf(folder), row.modeAfter) << row.name;
    }
    if (row.others) {
      EXPECT_EQ(config.error, "the configuration folder cannot be used: open " + folder.string() +
                                  ": the folder belongs to another user")
          << row.name;
    }
  }
}

// The folder was open to everybody, and another user put their own files
// in it: the folder is closed, and each reader passes over their files as
// if there were none.
TEST_F(ConfigFolderPosix, ReadersPassOverAnotherUsersFilesInTheConfigurationFolder) {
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
