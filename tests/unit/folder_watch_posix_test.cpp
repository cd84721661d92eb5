// The Linux watcher below a place: each folder has a watch of its own,
// found by its path, which a move makes wrong.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "platform/dirlist.h"
#include "platform/folder_watch.h"
#include "platform/open_path.h"
#include "tests/unit/deep_tree_posix.h"
#include "tests/unit/folder_watch_reports.h"
#include "tests/unit/mounted_posix.h"
#include "tests/unit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using What = FolderChange::What;

class FolderWatchPosixTest : public ScratchDirTest {
 protected:
  // A failed assertion here keeps the test body from running, so no test waits on a watcher that
  // has no place.
  void SetUp() override {
    ScratchDirTest::SetUp();
    std::string error;
    ASSERT_TRUE(watch_.watchPlace(nativePath(dir_), error)) << error;
  }

  // Makes the folders, then watches each as the caller does after listing
  // them; only their parents' watches see them made.
  void watchNew(std::initializer_list<fs::path> folders) {
    // All folders are made before the first is watched. If a were watched before a/b was made, a
    // would have a report waiting, and a later await for it could pass without the change under
    // test.
    for (const fs::path& folder : folders) fs::create_directories(folder);
    for (const fs::path& folder : folders)
      ASSERT_EQ(watch_.watchFolder(nativePath(folder)), WatchStart::began) << folder;
  }

  FolderWatch watch_;
  // Keeps a reference to watch_ and remembers all that await() reads from it, so saw() can still
  // answer for a report that came while another folder was awaited.
  Reports reports_{watch_};
};

TEST_F(FolderWatchPosixTest, ChangesInAWatchedFolderReportIt) {
  watchNew({dir_ / "a", dir_ / "b" / "c"});
  writeFile(dir_ / "a" / "f");
  EXPECT_TRUE(reports_.await(dir_ / "a")) << reports_.all();

  fs::resize_file(dir_ / "a" / "f", 100);
  EXPECT_TRUE(reports_.await(dir_ / "a")) << reports_.all();

  fs::rename(dir_ / "a" / "f", dir_ / "b" / "c" / "f");
  // Drops what the creation and the resize left behind, so saw() below counts only reports read
  // after the move.
  reports_.clear();
  EXPECT_TRUE(reports_.await(dir_ / "b" / "c")) << reports_.all();
  // One wait() may bring the reports for both folders, and awaiting the second would then run into
  // its timeout. So what was already gathered is looked at first.
  EXPECT_TRUE(reports_.saw(dir_ / "a") || reports_.await(dir_ / "a")) << reports_.all();
  // b itself has no watch, only b/c has. The change must carry the path of the folder it happened
  // in, not that of its parent.
  EXPECT_FALSE(reports_.saw(dir_ / "b")) << reports_.all();
}

// A scan's threads watch their folders at once, a folder now and then by
// two of them: each begins once, and each reports its changes.
TEST_F(FolderWatchPosixTest, FoldersWatchedFromManyThreadsAtOnceAllReport) {
  constexpr int kFolders = 64, kThreads = 8;
  std::vector<fs::path> folders;
  for (int i = 0; i < kFolders; ++i) folders.push_back(dir_ / std::to_string(i) / "inner");
  for (const fs::path& folder : folders) fs::create_directories(folder);
  std::atomic<int> began{0}, refused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kFolders; ++i) {
        // Every folder by its own thread, and the first ones by all.
        if (i % kThreads != t && i >= kThreads) continue;
        const WatchStart start = watch_.watchFolder(nativePath(folders[i]));
        if (start == WatchStart::began) ++began;
        if (start == WatchStart::refused) ++refused;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(began.load(), kFolders);
  EXPECT_EQ(refused.load(), 0);
  for (const fs::path& folder : folders) writeFile(folder / "new.txt");
  for (const fs::path& folder : folders) EXPECT_TRUE(reports_.saw(folder) || reports_.await(folder)) << folder;
}

// The scan watches each folder through the handle it lists it by, once it
// is open and before its entries are read.
TEST_F(FolderWatchPosixTest, AFolderWatchedThroughItsOpenListingReportsByItsPath) {
  fs::create_directories(dir_ / "open" / "inner");
  const std::string path = nativePath(dir_ / "open");
  WatchStart start = WatchStart::refused;
  const auto listing =
      DirListing::open(path, nullptr, nullptr, [&](const DirHandle* opened) {
        ASSERT_NE(opened, nullptr);
        start = watch_.watchFolder(path, opened);
      });
  ASSERT_NE(listing, nullptr);
  EXPECT_EQ(start, WatchStart::began);
  EXPECT_EQ(watch_.watchFolder(path), WatchStart::kept) << "the same folder, by its path";
  writeFile(dir_ / "open" / "f");
  EXPECT_TRUE(reports_.await(dir_ / "open")) << reports_.all();
  FileInfo own;
  ASSERT_TRUE(openFolderInfo(*listing->handle(), own));
  FileInfo byPath;
  ASSERT_TRUE(pathEntryInfo(path, byPath));
  EXPECT_TRUE(own.isDir);
  EXPECT_EQ(own, byPath) << "the folder's own record, read through the open folder";
}

TEST_F(FolderWatchPosixTest, ANewSubFolderIsReportedThenWatchedOnRequest) {
  fs::create_directory(dir_ / "new");
  EXPECT_TRUE(reports_.await(dir_)) << reports_.all();
  ASSERT_EQ(watch_.watchFolder(nativePath(dir_ / "new")), WatchStart::began);
  // A second request for the same path finds the watch in place and answers kept, not began.
  EXPECT_EQ(watch_.watchFolder(nativePath(dir_ / "new")), WatchStart::kept);
  writeFile(dir_ / "new" / "f");
  EXPECT_TRUE(reports_.await(dir_ / "new")) << reports_.all();
}

TEST_F(FolderWatchPosixTest, AMovedFolderIsNoLongerReportedUnderItsOldPath) {
  watchNew({dir_ / "a", dir_ / "a" / "b", dir_ / "a" / "b" / "c", dir_ / "x"});
  // An inotify watch belongs to the folder and not to its path, so it goes along with the move.
  // The paths of b and of c below it are both wrong from here on, though only b was renamed.
  fs::rename(dir_ / "a" / "b", dir_ / "x" / "b");
  EXPECT_TRUE(reports_.await(dir_ / "a")) << reports_.all();
  EXPECT_TRUE(reports_.saw(dir_ / "x") || reports_.await(dir_ / "x")) << reports_.all();

  // Not watched under the new path until the caller asks.
  writeFile(dir_ / "x" / "b" / "c" / "early");
  ASSERT_NE(watch_.watchFolder(nativePath(dir_ / "x" / "b")), WatchStart::refused);
  ASSERT_NE(watch_.watchFolder(nativePath(dir_ / "x" / "b" / "c")), WatchStart::refused);
  writeFile(dir_ / "x" / "b" / "c" / "f");
  writeFile(dir_ / "x" / "b" / "g");
  EXPECT_TRUE(reports_.await(dir_ / "x" / "b" / "c")) << reports_.all();
  EXPECT_TRUE(reports_.saw(dir_ / "x" / "b") || reports_.await(dir_ / "x" / "b")) << reports_.all();
  // Nothing was cleared since the watches began, so this covers the whole test, including the
  // early file written before the new path was watched.
  EXPECT_FALSE(reports_.saw(dir_ / "a" / "b")) << reports_.all();
  EXPECT_FALSE(reports_.saw(dir_ / "a" / "b" / "c")) << reports_.all();
}

// The caller may list the new folder and watch it before wait() has read
// the notice of the move; that notice must not undo the new watch.
TEST_F(FolderWatchPosixTest, AFolderWatchedAgainBeforeItsMoveIsReadKeepsItsWatch) {
  watchNew({dir_ / "replaced", dir_ / "back"});
  // Nothing calls wait() from here until the await of dir_ below, so the notices of all three
  // moves are still unread while the new watches are asked for.
  fs::rename(dir_ / "replaced", dir_ / "moved");
  ASSERT_NE(watch_.watchFolder(nativePath(dir_ / "moved")), WatchStart::refused);
  // The path now names a second folder, while the first lives on as moved. The unread notice that
  // replaced went away is about the first one and must not end this watch.
  watchNew({dir_ / "replaced"});
  fs::rename(dir_ / "back", dir_ / "away");
  // This folder ends where it began and nobody asks for it again, yet it must still report in the
  // loop below.
  fs::rename(dir_ / "away", dir_ / "back");
  EXPECT_TRUE(reports_.await(dir_)) << reports_.all();

  for (const char* name : {"replaced", "moved", "back"}) {
    writeFile(dir_ / name / "f");
    // await() counts only reports it reads itself, not those gathered earlier, so each folder has
    // to report its new file.
    EXPECT_TRUE(reports_.await(dir_ / name)) << name << "\n" << reports_.all();
  }
}

// What a folder lets be read changes with its permissions, which no record
// in its parent shows: the folder itself is reported, watched or not (one
// that cannot be read cannot be watched), and so is a place's own folder.
TEST_F(FolderWatchPosixTest, AFolderWhosePermissionsChangeIsReportedItself) {
  watchNew({dir_ / "watched"});
  fs::create_directory(dir_ / "unwatched");
  EXPECT_TRUE(reports_.await(dir_)) << reports_.all();
  for (const fs::path& folder : {dir_, dir_ / "watched", dir_ / "unwatched"}) {
    reports_.clear();
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_TRUE(reports_.await(folder)) << folder << "\n" << reports_.all();
  }
}

TEST_F(FolderWatchPosixTest, AFolderDeeperThanPathMaxIsWatched) {
  const std::string deep = buildDeepTree(nativePath(dir_), {});
  // Makes sure the tree is deep enough for the test to mean something.
  ASSERT_GT(deep.size(), static_cast<size_t>(PATH_MAX));
  EXPECT_NE(watch_.watchFolder(deep), WatchStart::refused);
  const int folder = openPath(deep, O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  // The kernel refuses a path longer than PATH_MAX in one call, so the file is made relative to
  // the opened folder.
  const int file = openat(folder, "new", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  EXPECT_GE(file, 0);
  close(file);
  close(folder);
  // The folder's path alone is longer than PATH_MAX, so the message is cut short.
  EXPECT_TRUE(reports_.await(deep)) << reports_.all().substr(0, 500);
  removeDeepTree(nativePath(dir_));
}

// Folders are kept by the elements of their paths: a moved folder takes
// what lies below it, and nothing whose name only begins like it.
TEST_F(FolderWatchPosixTest, AMoveLeavesFoldersWhoseNamesOnlyBeginAlike) {
  watchNew({dir_ / "a", dir_ / "a" / "in", dir_ / "ab", dir_ / "a b", dir_ / "a b" / "in", dir_ / "a-"});
  fs::rename(dir_ / "a", dir_ / "z");
  EXPECT_TRUE(reports_.await(dir_)) << reports_.all();
  writeFile(dir_ / "z" / "in" / "f");
  writeFile(dir_ / "ab" / "f");
  writeFile(dir_ / "a b" / "in" / "f");
  writeFile(dir_ / "a-" / "f");
  for (const fs::path& folder : {dir_ / "ab", dir_ / "a b" / "in", dir_ / "a-"})
    EXPECT_TRUE(reports_.saw(folder) || reports_.await(folder)) << folder << reports_.all();
  EXPECT_FALSE(reports_.saw(dir_ / "a" / "in")) << reports_.all();
}

TEST_F(FolderWatchPosixTest, ForgettingAPlaceKeepsWhatAnotherPlaceHolds) {
  watchNew({dir_ / "outer", dir_ / "outer" / "inner", dir_ / "outer" / "inner" / "deep",
            dir_ / "outer" / "other"});
  std::string error;
  // The places now nest: inner lies below dir_, which SetUp() made a place. The watch on deep was
  // asked for when dir_ was the only place, but must outlive it because inner covers it too.
  ASSERT_TRUE(watch_.watchPlace(nativePath(dir_ / "outer" / "inner"), error)) << error;
  watch_.forgetPlace(nativePath(dir_));
  // Written first, so a report from a watch that was left behind would be queued ahead of the
  // awaited one.
  writeFile(dir_ / "outer" / "other" / "f");
  writeFile(dir_ / "outer" / "inner" / "deep" / "f");
  EXPECT_TRUE(reports_.await(dir_ / "outer" / "inner" / "deep")) << reports_.all();
  EXPECT_FALSE(reports_.saw(dir_ / "outer" / "other")) << reports_.all();
  EXPECT_FALSE(reports_.saw(dir_ / "outer")) << reports_.all();
}

// Watches end in any order; those left must still report, whatever the
// watcher did to forget the others.
TEST_F(FolderWatchPosixTest, FoldersLeftAfterMostAreDeletedStillReport) {
  constexpr int kFolders = 40;
  std::vector<fs::path> folders;
  for (int i = 0; i < kFolders; ++i) folders.push_back((dir_ / "f") += std::to_string(i));
  for (const fs::path& folder : folders) fs::create_directory(folder);
  for (const fs::path& folder : folders) ASSERT_EQ(watch_.watchFolder(nativePath(folder)), WatchStart::began);
  std::vector<fs::path> kept;
  for (int i = 0; i < kFolders; ++i) {
    if (i % 5 == 2) {
      kept.push_back(folders[i]);
    } else {
      fs::remove(folders[i]);
    }
  }
  EXPECT_TRUE(reports_.await(dir_)) << reports_.all();
  for (const fs::path& folder : kept) {
    writeFile(folder / "f");
    EXPECT_TRUE(reports_.await(folder)) << folder << "\n" << reports_.all();
  }
  // A deleted folder made again is a new folder, watched anew.
  fs::create_directory(folders[0]);
  EXPECT_EQ(watch_.watchFolder(nativePath(folders[0])), WatchStart::began);
  writeFile(folders[0] / "f");
  EXPECT_TRUE(reports_.await(folders[0])) << reports_.all();
}

TEST_F(FolderWatchPosixTest, AnOverflowingQueueReportsThePlaceWhole) {
  int limit = 0;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
  // An unreadable limit stays 0 and skips the test as well.
  if (limit <= 0 || limit > 200000) GTEST_SKIP() << "queue limit " << limit << " is too large to flood here";
  watchNew({dir_ / "flood", dir_ / "other"});
  // Each creation queues one event; one more than the queue holds overflows it.
  for (int i = 0; i <= limit; ++i) {
    const int fd =
        open(nativePath(dir_ / "flood" / std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << i;
    close(fd);
  }
  writeFile(dir_ / "other" / "f");
  // The kernel's overflow notice names no folder, so any watched folder may have lost changes, as
  // other may have here. Only a report of the whole place covers them all.
  EXPECT_TRUE(reports_.await(dir_, What::everything)) << reports_.all();
  EXPECT_FALSE(reports_.saw(dir_ / "flood")) << "covered by the place" << reports_.all();

  // The watches outlive the overflow.
  reports_.clear();
  writeFile(dir_ / "other" / "g");
  EXPECT_TRUE(reports_.await(dir_ / "other")) << reports_.all();
}

// The mount table names folders without links; the reports name them as
// the place does, here a place reached through a link.
TEST_F(FolderWatchPosixTest, AMountAtOrAboveAPlaceReportsItWhole) {
  fs::create_directories(dir_ / "real" / "place" / "mnt");
  fs::create_directory_symlink(dir_ / "real", dir_ / "link");
  std::string error;
  ASSERT_TRUE(watch_.watchPlace(nativePath(dir_ / "link" / "place"), error)) << error;
  {
    Mounted inside(dir_ / "real" / "place" / "mnt", "tmpfs");
    if (!inside.error().empty()) GTEST_SKIP() << "cannot mount here: " << inside.error();
    EXPECT_TRUE(reports_.await(dir_ / "link" / "place" / "mnt", What::everything)) << reports_.all();
    EXPECT_TRUE(reports_.saw(dir_ / "real" / "place" / "mnt")) << "in the other place too\n" << reports_.all();
  }
  reports_.clear();
  Mounted above(dir_ / "real", "tmpfs");
  ASSERT_EQ(above.error(), "");
  EXPECT_TRUE(reports_.await(dir_ / "link" / "place", What::everything)) << reports_.all();
}

// The caller's thread adds watches while another thread waits.
TEST_F(FolderWatchPosixTest, FoldersWatchedWhileAnotherThreadWaitsAreReported) {
  constexpr int kFolders = 20;
  std::atomic<int> found = 0;
  std::thread waiter([&] {
    // A set, because one folder can be reported several times. Only paths holding /sub count,
    // since making a sub-folder is reported under its parent.
    std::set<std::string> folders;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (found < kFolders && std::chrono::steady_clock::now() < deadline) {
      // Returns after a second even when nothing happens, so the deadline is checked again.
      for (const FolderChange& change : watch_.wait(1000))
        if (change.folder.find("/sub") != std::string::npos) folders.insert(change.folder);
      found = static_cast<int>(folders.size());
    }
  });
  for (int i = 0; i < kFolders; ++i) {
    const fs::path folder = dir_ / ("sub" + std::to_string(i));
    fs::create_directory(folder);
    // Not an ASSERT: that would leave the test with the thread still joinable, and destroying such
    // a std::thread ends the whole program.
    EXPECT_NE(watch_.watchFolder(nativePath(folder)), WatchStart::refused);
    writeFile(folder / "f");
  }
  waiter.join();
  EXPECT_EQ(found, kFolders);
}

}  // namespace
