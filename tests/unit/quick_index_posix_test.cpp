// The quick index against the walk of the disk on Linux: symbolic links,
// dot names, file systems mounted inside a place, files with more than one
// name, permissions under the system's own notices, and the memory an
// entry takes.
#include "index/quick_index.h"

#include <malloc.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <sstream>

#include "index/change_feed.h"
#include "index/tree_scan.h"
#include "tests/unit/mounted_posix.h"
#include "tests/unit/quick_index_fixture.h"

namespace quick_index_test {
namespace {

TEST_F(QuickIndexTest, AnswersAsTheWalkDoes) {
  for (const char* f :
       {"a.txt", ".hidden", ".git/x", "Recovery/r.txt", "sub/b.md", "sub/deep/c.txt", "empty/"})
    file(f, "content");
  fs::create_symlink(dir_ / "a.txt", dir_ / "link.txt");
  fs::create_directory_symlink(dir_ / "sub", dir_ / "linkdir");
  QuickIndex index(std::make_unique<HandFeed>(feed_), "");
  index.setPlaces({root_});
  waitReady(index);
  EXPECT_EQ(index.status().entries, 13);
  for (bool hidden : {true, false}) expectSameAsWalk(index, all(hidden));
  Criteria named = all();
  named.Name = "c";
  named.Exts = {".txt"};
  named.Content = "tent";
  expectSameAsWalk(index, named);
  Criteria inner = all();
  inner.Roots = {(dir_ / "sub").string()};
  expectSameAsWalk(index, inner);

  // Roots the index cannot answer for: a link, a file, a missing folder,
  // a folder outside the place.
  for (const fs::path& root : {dir_ / "linkdir", dir_ / "a.txt", dir_ / "none", dir_.parent_path()})
    EXPECT_FALSE(index.foldersFor({root.string()})) << root;
}

// The system's own notices: mounts and hard links are what they miss.
class QuickIndexDiskTest : public QuickIndexTest {
 protected:
  void SetUp() override {
    QuickIndexTest::SetUp();
    root_ = (dir_ / "place").string();
    fs::create_directories(dir_ / "place");
    fs::create_directories(dir_ / "outside");
  }
  std::unique_ptr<QuickIndex> readyIndex() {
    auto index = std::make_unique<QuickIndex>(systemChangeFeed(), "");
    index->setPlaces({root_});
    waitReady(*index);
    return index;
  }
};

TEST_F(QuickIndexDiskTest, AFileSystemMountedInAPlaceIsReadAndItsUnmountToo) {
  file("place/mnt/hidden.txt", "under the mount");
  file("place/mnt/deep/hidden.txt");
  file("place/kept.txt");
  file("outside/bound.txt", "through the bind mount");
  file("outside/below/b.txt");
  const auto index = readyIndex();
  const fs::path at = dir_ / "place" / "mnt";
  {
    Mounted tmpfs(at, "tmpfs");
    if (!tmpfs.error().empty()) GTEST_SKIP() << "cannot mount here: " << tmpfs.error();
    file("place/mnt/fresh/on-tmpfs.txt", "new");
    SCOPED_TRACE("a tmpfs mounted");
    expectSameAsWalk(*index, all());
    tmpfs.unmount();
    SCOPED_TRACE("the tmpfs unmounted");
    expectSameAsWalk(*index, all());
  }
  {
    Mounted bind(at, nullptr, dir_ / "outside", MS_BIND);
    ASSERT_EQ(bind.error(), "");
    SCOPED_TRACE("a folder outside the place bound into it");
    expectSameAsWalk(*index, all());
    file("outside/below/later.txt", "written through the other path");
    SCOPED_TRACE("a file added through the other path");
    expectSameAsWalk(*index, all());
    bind.unmount();
    SCOPED_TRACE("the bind mount taken away");
    expectSameAsWalk(*index, all());
  }
  {
    Mounted tmpfs(dir_ / "place", "tmpfs");
    ASSERT_EQ(tmpfs.error(), "");
    file("place/on-the-root.txt");
    SCOPED_TRACE("a tmpfs mounted on the place itself");
    expectSameAsWalk(*index, all());
  }
}

TEST_F(QuickIndexDiskTest, APlaceInsideAnotherIsReadAgainWhenAFileSystemIsMountedAboveIt) {
  file("place/mnt/inner/hidden.txt", "under the mount");
  file("outside/inner/bound.txt", "through the bind mount");
  const std::string inner = (dir_ / "place" / "mnt" / "inner").string();
  QuickIndex index(systemChangeFeed(), "");
  // Asked for first, it answers for its own folders.
  index.setPlaces({inner, root_});
  waitReady(index);
  Mounted bind(dir_ / "place" / "mnt", nullptr, dir_ / "outside", MS_BIND);
  if (!bind.error().empty()) GTEST_SKIP() << "cannot mount here: " << bind.error();
  Criteria c = all();
  c.Roots = {inner};
  expectSameAsWalk(index, c);
  expectSameAsWalk(index, all());
}

TEST_F(QuickIndexDiskTest, AFileChangedThroughAHardLinkOutsideThePlaceAnswersAsTheDisk) {
  file("outside/early.txt", "linked before the index was built");
  fs::create_hard_link(dir_ / "outside" / "early.txt", dir_ / "place" / "early.txt");
  file("outside/late.txt", "linked into the place while it is watched");
  const auto index = readyIndex();
  fs::create_hard_link(dir_ / "outside" / "late.txt", dir_ / "place" / "late.txt");
  expectSameAsWalk(*index, all());

  const auto later = fs::last_write_time(dir_ / "outside" / "early.txt") + 90min;
  for (const char* name : {"early.txt", "late.txt"}) {
    std::ofstream(dir_ / "outside" / name, std::ios::app) << " and written to through its other name";
    fs::last_write_time(dir_ / "outside" / name, later);
  }
  expectSameAsWalk(*index, all());
  Criteria bigger = all();
  bigger.MinSize = 40;
  expectSameAsWalk(*index, bigger);
}

// Permission bits stop the reading only of a user who cannot pass them:
// root, who can, takes the same steps again as nobody (uid 65534), the
// whole process until the end of the scope.
class AsNobody {
 public:
  static constexpr uid_t kNobody = 65534;
  AsNobody() {
    if (setegid(kNobody) != 0) return;
    switched_ = seteuid(kNobody) == 0;
    if (!switched_) {
      EXPECT_EQ(setegid(0), 0);
    }
  }
  ~AsNobody() {
    if (!switched_) return;
    EXPECT_EQ(seteuid(0), 0);
    EXPECT_EQ(setegid(0), 0);
  }
  AsNobody(const AsNobody&) = delete;
  AsNobody& operator=(const AsNobody&) = delete;
  bool switched() const { return switched_; }

 private:
  bool switched_ = false;
};

// A folder's permissions decide what of it can be read, which its record
// in its parent does not show. After each step, under the system's own
// notices, the index answers as the walk (or declines: then the search
// walks); once every folder is open again it must answer.
TEST_F(QuickIndexTest, PermissionChangesAreAnsweredAsTheWalk) {
  constexpr int kMake = -1;  // the step makes the file instead
  struct Step {
    const char* path;  // below the place
    int mode;
  };
  struct Row {
    const char* name;
    std::vector<Step> steps;
  };
  const Row rows[] = {
      {"write-only, a file made, read-only, open", {{"a", 0311}, {"a/f.txt", kMake}, {"a", 0644}, {"a", 0755}}},
      {"closed, opened", {{"a", 0}, {"a", 0755}}},
      {"list only, opened", {{"a", 0444}, {"a", 0755}}},
      {"enter only, opened", {{"a", 0111}, {"a", 0755}}},
      {"closed inside a closed folder, opened in turn", {{"a/sub", 0}, {"a", 0}, {"a", 0755}, {"a/sub", 0755}}},
      {"a file made unreadable, readable again", {{"a/old.txt", 0}, {"a/old.txt", 0644}}},
      {"the place itself closed, opened", {{"", 0}, {"", 0755}}},
  };
  Criteria content = all();
  content.Content = "x";
  const std::vector<Criteria> criteria = {all(), content};
  const bool root = geteuid() == 0;
  const fs::path nobodys = dir_ / "nobody";
  fs::create_directory(nobodys);
  ASSERT_EQ(chown(nobodys.c_str(), AsNobody::kNobody, AsNobody::kNobody), 0);
  for (const bool asNobody : {false, true}) {
    if (asNobody && !root) continue;  // the first run was already an ordinary user's
    std::optional<AsNobody> user;
    if (asNobody) {
      user.emplace();
      ASSERT_TRUE(user->switched());
    }
    for (size_t r = 0; r < std::size(rows); ++r) {
      const Row& row = rows[r];
      const fs::path place = (asNobody ? nobodys : dir_) / std::to_string(r);
      fs::create_directories(place / "a" / "sub");
      fs::create_directories(place / "other");
      for (const char* f : {"a/old.txt", "a/sub/s.txt", "other/o.txt"}) std::ofstream(place / f) << "x";
      root_ = place.string();
      QuickIndex index(systemChangeFeed(), "");
      index.setPlaces({root_});
      waitReady(index);
      std::string done = asNobody ? "as nobody:" : "as this user:";
      for (const Step& step : row.steps) {
        if (step.mode == kMake) {
          std::ofstream(place / step.path) << "made";
        } else {
          ASSERT_EQ(chmod((place / step.path).c_str(), static_cast<mode_t>(step.mode)), 0) << step.path;
        }
        std::ostringstream said;
        said << ' ' << (*step.path ? step.path : ".") << ' ';
        if (step.mode == kMake) {
          said << "made";
        } else {
          said << std::oct << step.mode;
        }
        done += said.str();
        const auto indexed = index.foldersFor({root_});
        if (!indexed) continue;
        for (const Criteria& c : criteria) {
          EXPECT_EQ(hits(c, *indexed->folders), hits(c, diskFolders())) << row.name << ", " << done;
        }
      }
      SCOPED_TRACE(std::string(row.name) + ", " + done);
      for (const Criteria& c : criteria) expectSameAsWalk(index, c);
    }
  }
}

TEST_F(QuickIndexDiskTest, TheWholeComputerLeavesRemovableMediaOutAndSearchesStillFindIt) {
  // The whole computer leaves out what is mounted under /media: a place
  // there stands in for "/", whose media are mounted below it.
  const fs::path media = fs::path("/media") / scratchPath("whole").filename();
  std::error_code made;
  fs::create_directories(media / "stick", made);
  if (made) GTEST_SKIP() << "cannot make a folder in /media: " << made.message();
  struct Removed {
    fs::path path;
    ~Removed() { fs::remove_all(path); }
  } removed{media};
  std::ofstream(media / "kept.txt") << "on the computer";
  Mounted stick(media / "stick", "tmpfs");
  if (!stick.error().empty()) GTEST_SKIP() << "cannot mount here: " << stick.error();
  fs::create_directories(media / "stick" / "photos");
  std::ofstream(media / "stick" / "photos" / "p.jpg") << "on the stick";

  root_ = media.string();
  QuickIndex index(systemChangeFeed(), "");
  index.setPlaces({root_}, true);
  waitReady(index);
  const IndexStatus status = index.status();
  EXPECT_TRUE(status.wholeComputer);
  EXPECT_EQ(status.entries, 2) << "kept.txt and the stick's folder, not what is on it";
  expectSameAsWalk(index, all());
  EXPECT_FALSE(index.readyFor({root_})) << "the saved file lacks the stick: the command line walks";
  Criteria onStick = all();
  onStick.Roots = {(media / "stick").string()};
  EXPECT_FALSE(index.foldersFor(onStick.Roots)) << "a search of the stick itself walks it";

  index.setPlaces({root_});
  waitReady(index);
  EXPECT_EQ(index.status().entries, 4) << "a place of the user's own keeps what is mounted in it";
}

TEST_F(QuickIndexTest, FoldersThatCannotBeReadAreCountedAndSkipped) {
  file("open/a.txt");
  file("locked/secret.txt");
  file("open/locked-too/s.txt");
  fs::permissions(dir_ / "locked", fs::perms::none);
  fs::permissions(dir_ / "open" / "locked-too", fs::perms::none);
  // Root reads every folder: the scan runs as another user, whose
  // identity its threads inherit (on Linux each thread has its own).
  NodePtr tree;
  std::thread([&] {
    if (geteuid() == 0 && syscall(SYS_setresuid, -1, 65534, -1) != 0) return;
    ScanOptions options;
    options.threads = 2;
    tree = scanTree(root_, root_, nullptr, options);
  }).join();
  fs::permissions(dir_ / "locked", fs::perms::owner_all);
  fs::permissions(dir_ / "open" / "locked-too", fs::perms::owner_all);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->unreadable, 2u);
  EXPECT_EQ(tree->child("open")->unreadable, 1u);
  EXPECT_EQ(tree->total, 4u) << "open, a.txt, locked-too, locked: the folders themselves are listed";
}

TEST_F(QuickIndexTest, MemoryPerEntryStaysUnderFortyEightBytes) {
  constexpr int kFolders = 400, kFiles = 50;
  for (int d = 0; d < kFolders; ++d) {
    fs::create_directories(dir_ / ("folder-" + std::to_string(d)));
    for (int f = 0; f < kFiles; ++f)
      std::ofstream(dir_ / ("folder-" + std::to_string(d)) / ("file-name-" + std::to_string(f) + ".txt"));
  }
  ScanOptions options;
  const size_t before = mallinfo2().uordblks;
  NodePtr tree = scanTree(root_, root_, nullptr, options);
  const size_t after = mallinfo2().uordblks;
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->total, kFolders * (kFiles + 1));
  EXPECT_LE(static_cast<double>(after - before) / static_cast<double>(tree->total), 48.0);
}

// A home folder holds some six entries to a folder: what each folder costs
// beside its entries (its node, its name, its place in its parent) weighs
// as much as the entries themselves.
TEST_F(QuickIndexTest, MemoryPerEntryOfSmallFoldersStaysUnderThirtyBytes) {
  constexpr int kGroups = 50, kFolders = 1000, kFiles = 5;
  for (int d = 0; d < kFolders; ++d) {
    const fs::path folder = dir_ / ("group-" + std::to_string(d % kGroups)) / ("folder-" + std::to_string(d));
    fs::create_directories(folder);
    for (int f = 0; f < kFiles; ++f) std::ofstream(folder / ("f-" + std::to_string(f) + ".txt"));
  }
  ScanOptions options;
  const size_t before = mallinfo2().uordblks;
  NodePtr tree = scanTree(root_, root_, nullptr, options);
  const size_t after = mallinfo2().uordblks;
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->total, kGroups + kFolders * (kFiles + 1));
  EXPECT_LE(static_cast<double>(after - before) / static_cast<double>(tree->total), 30.0);
}

}  // namespace
}  // namespace quick_index_test
