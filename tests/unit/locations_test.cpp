/*
 * Checks when a start counts as setup, where the program installs and where it keeps its
 * configuration. The setup rows hand arguments, executable path and install folder straight to the
 * decision, so neither disk nor environment affects them. The fixture's tests instead point
 * LOCALAPPDATA or AppData at a scratch folder and call the real lookups. Those must read the
 * variable anew on each call, since a path kept from an earlier test would name a removed folder.
 */
#include "core/locations.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "test_env.h"

namespace {

namespace fs = std::filesystem;

const std::string kInstall = joinPath({fs::temp_directory_path().string(), "Programs", "Tarnwick Seekwell"});

TEST(SetupMode, DecidedByPortableSwitchAndFolder) {
  const std::string elsewhere = joinPath({fs::temp_directory_path().string(), "Downloads", "Seekwell.exe"});
  // Only the case of two folder names differs from kInstall, and the row expects no setup: the
  // comparison ignores case on every platform.
  const std::string installedOtherCase =
      joinPath({fs::temp_directory_path().string(), "PROGRAMS", "tarnwick seekwell", "Seekwell.exe"});
  const std::string renamedInside = joinPath({kInstall, "Other.exe"});
  // Lacks the "Programs" parent, so a check of the last folder name alone would wrongly take it
  // for the installed copy.
  const std::string lookalike = joinPath({fs::temp_directory_path().string(), "Tarnwick Seekwell", "Seekwell.exe"});
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::optional<std::string> exe;
    // True only if no argument is exactly --portable, the executable's path is known and it lies
    // outside kInstall.
    bool setup;
  } rows[] = {
      {"download folder", {}, elsewhere, true},
      {"download folder, --portable", {"x", "--portable"}, elsewhere, false},
      {"--Portable is not the switch", {"--Portable"}, elsewhere, true},
      {"--portable=1 is not the switch", {"--portable=1"}, elsewhere, true},
      {"installed copy", {}, joinPath({kInstall, "Seekwell.exe"}), false},
      {"install folder in another case", {}, installedOtherCase, false},
      {"other name inside the install folder", {}, renamedInside, false},
      {"folder of the same name elsewhere", {}, lookalike, true},
      {"executable path unknown", {}, std::nullopt, false},
  };
  for (const auto& row : rows) EXPECT_EQ(isSetupModeFor(row.args, row.exe, kInstall), row.setup) << row.name;
}

class Locations : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("sk-locations-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run stopped before TearDown may leave its folder behind; a leftover installedExe() path,
    // for one, would make the first isInstalled() check fail.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(Locations, InstallPlacesFollowLocalAppData) {
  ScopedEnv local("LOCALAPPDATA", root_.string());
  EXPECT_EQ(installDir(), joinPath({root_.string(), "Programs", "Tarnwick Seekwell"}));
  EXPECT_EQ(installedExe(), joinPath({installDir(), "Seekwell.exe"}));
  EXPECT_FALSE(isInstalled());
  // Anything at that path counts, even a folder.
  fs::create_directories(installedExe());
  EXPECT_TRUE(isInstalled());
}

TEST_F(Locations, ConfigDirIsCreatedUnderAppData) {
  ScopedEnv roaming("AppData", root_.string());
  const std::string expected = joinPath({root_.string(), "TarnwickSeekwell"});
  // Asking for the folder is what creates it: nothing else here makes it before is_directory
  // looks.
  EXPECT_EQ(configFolder().path, expected);
  EXPECT_TRUE(configFolder().ok()) << configFolder().error;
  EXPECT_TRUE(fs::is_directory(expected));
  fs::remove_all(expected);
  EXPECT_EQ(configPath("news.json"), joinPath({expected, "news.json"}));  // made again after removal
  EXPECT_TRUE(fs::is_directory(expected));
}

TEST_F(Locations, ConfigDirThatCannotBeCreatedIsRefusedWithItsPath) {
  ScopedEnv roaming("AppData", root_.string());
  const std::string blocked = joinPath({root_.string(), "TarnwickSeekwell"});
  // An empty regular file takes the folder's name, so no directory can be made there.
  std::FILE* f = std::fopen(blocked.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  const ConfigFolder folder = configFolder();
  // The path is filled in even on failure.
  EXPECT_EQ(folder.path, blocked);
  EXPECT_FALSE(folder.ok());
  EXPECT_NE(folder.error.find(blocked), std::string::npos) << folder.error;
  EXPECT_EQ(configPath("news.json"), "") << "nothing is kept beside the file in the way";
  EXPECT_FALSE(fs::is_directory(blocked));
}

}  // namespace
