// What only the Windows watcher does: one watch holds a place's whole tree,
// again once the place's folder is back, and places are opened by their
// extended-length form.
#include <gtest/gtest.h>

#include "platform/file_ops.h"
#include "platform/folder_watch.h"
#include "platform/fs.h"
#include "tests/unit/folder_watch_reports.h"
#include "tests/unit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using What = FolderChange::What;
using FolderWatchWinTest = ScratchDirTest;

TEST_F(FolderWatchWinTest, APlaceWhoseFolderComesBackIsWatchedAgainByItself) {
  const fs::path place = dir_ / "place";
  fs::create_directory(place);
  FolderWatch watch;
  Reports reports(watch);
  std::string error;
  ASSERT_TRUE(watch.watchPlace(nativePath(place), error)) << error;
  fs::rename(place, dir_ / "elsewhere");
  EXPECT_TRUE(reports.await(place, What::everything)) << reports.all();
  EXPECT_EQ(watch.watchFolder(nativePath(place / "sub")), WatchStart::refused);

  fs::create_directory(place);
  reports.clear();
  EXPECT_TRUE(reports.await(place, What::everything)) << reports.all();
  EXPECT_EQ(watch.watchFolder(nativePath(place / "sub")), WatchStart::kept);
  writeFile(place / "f");
  EXPECT_TRUE(reports.await(place)) << reports.all();
}

// Wine takes long paths without the \\?\ form as well, so this shows only
// that the form works; the paths tests show that long paths take it.
TEST_F(FolderWatchWinTest, APlaceLongerThan260CharactersIsWatched) {
  const fs::path top = dir_ / std::string(120, 'a');
  const fs::path place = top / std::string(120, 'b') / std::string(40, 'c');
  ASSERT_GT(nativePath(place).size(), 260u);
  ASSERT_TRUE(createDirectories(nativePath(place)));
  {
    FolderWatch watch;
    std::string error;
    ASSERT_TRUE(watch.watchPlace(nativePath(place), error)) << error;
    ASSERT_TRUE(createDirectories(nativePath(place / "sub")));
    Reports reports(watch);
    EXPECT_TRUE(reports.await(place)) << reports.all();
  }
  // Beyond what the test's own file functions reach.
  removeTree(nativePath(top));
}

}  // namespace
