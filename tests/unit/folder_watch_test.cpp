// The watcher on real folders, on both systems. Only changes made directly
// inside a place are checked here: Wine reports none below the watched
// folder itself, though real Windows does. Changes further down are
// checked on Linux in folder_watch_posix_test.cpp, and the names Windows
// reports for them by the notice translation tests.
#include "platform/folder_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include "tests/unit/folder_watch_reports.h"
#include "tests/unit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using What = FolderChange::What;
using FolderWatchTest = ScratchDirTest;

TEST_F(FolderWatchTest, ChangesDirectlyInsideAPlaceReportIt) {
  struct Row {
    const char* name;
    std::function<void(const fs::path&)> change;
    // Windows names an entry whose information changed itself, which for
    // a file stands for its folder.
    bool namesEntry = false;
  };
  const Row rows[] = {
      {"create", [](const fs::path& p) { writeFile(p / "new.txt"); }},
      {"delete", [](const fs::path& p) { fs::remove(p / "existing.txt"); }},
      {"rename", [](const fs::path& p) { fs::rename(p / "existing.txt", p / "renamed.txt"); }},
      {"size", [](const fs::path& p) { fs::resize_file(p / "existing.txt", 4096); }, true},
      {"time",
       [](const fs::path& p) {
         fs::last_write_time(p / "existing.txt",
                             fs::last_write_time(p / "existing.txt") - std::chrono::hours(24));
       },
       true},
      {"permissions",
       [](const fs::path& p) {
         fs::permissions(p / "existing.txt", fs::perms::owner_write, fs::perm_options::remove);
       },
       true},
      {"new sub-folder", [](const fs::path& p) { fs::create_directory(p / "sub"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path place = dir_ / row.name;
    fs::create_directories(place);
    writeFile(place / "existing.txt");
    FolderWatch watch;
    std::string error;
    ASSERT_TRUE(watch.watchPlace(nativePath(place), error)) << error;
    row.change(place);
    Reports reports(watch);
    const bool entry = row.namesEntry && kNativePathStyle == PathStyle::windows;
    EXPECT_TRUE(reports.await(entry ? place / "existing.txt" : place)) << reports.all();
    if (fs::exists(place / "existing.txt"))
      fs::permissions(place / "existing.txt", fs::perms::owner_write, fs::perm_options::add);
  }
}

TEST_F(FolderWatchTest, APlaceWhoseFolderGoesAwayIsReportedWhole) {
  const fs::path place = dir_ / "place";
  std::vector<std::function<void()>> rows = {[&] { fs::rename(place, dir_ / "elsewhere"); }};
#ifndef _WIN32
  // Wine keeps a folder deleted while the watch holds it open in its place,
  // and does not mark it as pending deletion either, until that handle closes.
  rows.push_back([&] { fs::remove(place); });
#endif
  for (const auto& goAway : rows) {
    fs::remove_all(dir_ / "elsewhere");
    fs::remove_all(place);
    fs::create_directory(place);
    FolderWatch watch;
    Reports reports(watch);
    std::string error;
    ASSERT_TRUE(watch.watchPlace(nativePath(place), error)) << error;
    goAway();
    EXPECT_TRUE(reports.await(place, What::everything)) << reports.all();

    // Back again: watched again by itself and reported whole, and kept
    // when the caller lists it.
    fs::create_directory(place);
    EXPECT_TRUE(reports.await(place, What::everything)) << reports.all();
    ASSERT_NE(watch.watchFolder(nativePath(place)), WatchStart::refused);
    writeFile(place / "f");
    EXPECT_TRUE(reports.await(place)) << reports.all();
  }
}

TEST_F(FolderWatchTest, AForgottenPlaceIsNoLongerReported) {
  fs::create_directories(dir_ / "kept");
  fs::create_directories(dir_ / "forgotten");
  FolderWatch watch;
  std::string error;
  ASSERT_TRUE(watch.watchPlace(nativePath(dir_ / "kept"), error)) << error;
  ASSERT_TRUE(watch.watchPlace(nativePath(dir_ / "forgotten"), error)) << error;
  watch.forgetPlace(nativePath(dir_ / "forgotten"));
  // Changed first, so a report of it would come before the awaited one.
  writeFile(dir_ / "forgotten" / "f");
  writeFile(dir_ / "kept" / "f");
  Reports reports(watch);
  EXPECT_TRUE(reports.await(dir_ / "kept")) << reports.all();
  EXPECT_FALSE(reports.saw(dir_ / "forgotten")) << reports.all();
  EXPECT_EQ(watch.watchFolder(nativePath(dir_ / "forgotten")), WatchStart::refused);
}

TEST_F(FolderWatchTest, RefusesWhatCannotBeWatched) {
  writeFile(dir_ / "file");
  const std::string rows[] = {nativePath(dir_ / "missing"), nativePath(dir_ / "file"), "relative", "",
                              nativePath(dir_) + std::string("\0x", 2)};
  FolderWatch watch;
  for (const std::string& path : rows) {
    std::string error;
    EXPECT_FALSE(watch.watchPlace(path, error)) << path;
    EXPECT_NE(error.find("watch " + path), std::string::npos) << path << ": " << error;
    EXPECT_EQ(watch.watchFolder(path), WatchStart::refused) << path;
  }
}

TEST_F(FolderWatchTest, WakeEndsAWaitAndAnEarlyWakeTheNextOne) {
  FolderWatch watch;
  std::string error;
  ASSERT_TRUE(watch.watchPlace(nativePath(dir_), error)) << error;
  EXPECT_TRUE(watch.wait(50).empty());

  // Only wake() can end these waits within their first 20 s.
  auto waiting = std::async(std::launch::async, [&] { return watch.wait(40000); });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  watch.wake();
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(waiting.get().empty());

  watch.wake();
  auto next = std::async(std::launch::async, [&] { return watch.wait(40000); });
  ASSERT_EQ(next.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(next.get().empty());
}

}  // namespace
