// Listing folders on Linux: order, kinds, per-entry information and the
// folders that are refused.
#include "platform/dirlist.h"
#include "tests/unit/scratch_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

namespace fs = std::filesystem;

// Both helpers take a name relative to dir_, so a test can also reach below it, as with
// "elsewhere/secret", once the folder in between exists.
class DirListPosix : public ScratchDirTest {
 protected:

  // The stream is a temporary that closes at the end of the statement, so the contents are on disk
  // before a test lists the folder.
  void file(const std::string& name, const std::string& contents) { std::ofstream(dir_ / name) << contents; }

  // UTIME_OMIT leaves the access time alone, and AT_SYMLINK_NOFOLLOW stamps a link itself and not
  // its target. A failed ASSERT leaves only this helper; the calling test goes on with the wrong
  // time.
  void setModified(const std::string& name, time_t sec, long nsec) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {sec, nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir_ / name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
  }

};

// The rows stand in the byte order the listing must keep: '.' is 0x2E, 'C' 0x43, 'a' 0x61, and the
// first byte of the accented name is 0xC3, so it comes last. Entry i is compared with row i, which
// makes the order part of the test.
TEST_F(DirListPosix, EntriesSortedByBytesWithKindsAndInfo) {
  file(".hidden", "");
  file("b.txt", "hello");
  file("old", "abc");
  file("\xC3\xA9t\xC3\xA9", "");
  fs::create_directory(dir_ / "C");
  fs::create_directory_symlink(dir_ / "C", dir_ / "a-link");
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  setModified("b.txt", 1700000000, 123456789);
  // Two seconds before 1970 plus 500000001 ns is -1499.999999 ms. The row expects -1500, so times
  // before the epoch round down; cutting towards zero would give -1499.
  setModified("old", -2, 500000001);  // 1969-12-31 23:59:58.500000001

  // An empty modifiedMs means the time is not compared, and size counts for regular files alone,
  // since the size of folders, links and pipes depends on the file system.
  const struct Row {
    const char* name;
    EntryKind kind;
    bool isDir, isLink, isRegular;
    std::int64_t size;
    std::optional<std::int64_t> modifiedMs;
  } rows[] = {
      {".hidden", EntryKind::file, false, false, true, 0, {}},
      {"C", EntryKind::dir, true, false, false, 0, {}},
      {"a-link", EntryKind::link, false, true, false, 0, {}},
      {"b.txt", EntryKind::file, false, false, true, 5, 1700000000123},
      {"dangling", EntryKind::link, false, true, false, 0, {}},
      {"old", EntryKind::file, false, false, true, 3, -1500},
      {"pipe", EntryKind::other, false, false, false, 0, {}},
      {"\xC3\xA9t\xC3\xA9", EntryKind::file, false, false, true, 0, {}},
  };

  const std::unique_ptr<DirListing> listing = DirListing::open(dir_.string());
  ASSERT_TRUE(listing);
  const auto& entries = listing->entries();
  // This has to stop the test on a mismatch, because the loop below uses the entry index to reach
  // into rows.
  ASSERT_EQ(entries.size(), std::size(rows));
  for (size_t i = 0; i < entries.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(entries[i].name, row.name);
    EXPECT_EQ(entries[i].kind, row.kind);
    FileInfo info;
    ASSERT_TRUE(listing->entryInfo(i, info));
    EXPECT_EQ(info.isDir, row.isDir);
    EXPECT_EQ(info.isLink, row.isLink);
    EXPECT_EQ(info.isRegular, row.isRegular);
    // This holds for ".hidden" too: a leading dot does not set hiddenAttr.
    EXPECT_FALSE(info.hiddenAttr);
    if (row.isRegular) {
      EXPECT_EQ(info.size, row.size);
    }
    if (row.modifiedMs) {
      EXPECT_EQ(info.modifiedMs, *row.modifiedMs);
    }
    // Asking for one path must give the same information as the listing gives for that entry,
    // links included, so the lookup may not follow them.
    FileInfo alone;
    EXPECT_TRUE(pathEntryInfo((dir_ / row.name).string(), alone) && alone == info);
  }
  FileInfo none;
  for (const std::string& wrong : {(dir_ / "missing").string(), std::string("relative"), std::string()})
    EXPECT_FALSE(pathEntryInfo(wrong, none)) << wrong;
}

TEST_F(DirListPosix, CreatedIsTheBirthTimeWhereTheFileSystemKeepsOne) {
  // Taken before the file exists, so its birth time cannot lie much earlier than this.
  const auto before =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  file("f", "x");
  // One day after the epoch, 86400 s or 86400000 ms. With the write time so far in the past, a
  // creation time merely copied from it would fail the comparison with `before`.
  setModified("f", 86400, 0);
  struct statx st;
  // The kernel is asked directly whether this file system records a birth time; stx_mask reports
  // what was really filled in, and that picks the branch below.
  ASSERT_EQ(statx(AT_FDCWD, (dir_ / "f").c_str(), 0, STATX_BTIME, &st), 0);
  const std::unique_ptr<DirListing> listing = DirListing::open(dir_.string());
  ASSERT_TRUE(listing);
  FileInfo info;
  ASSERT_TRUE(listing->entryInfo(0, info));
  EXPECT_EQ(info.modifiedMs, 86400000);
  if (st.stx_mask & STATX_BTIME) {
    // The 2000 ms of slack allow for a file stamp slightly behind the clock that `before` was read
    // from.
    EXPECT_GE(info.createdMs, before - 2000) << "birth time of a file made just now";
  } else {
    EXPECT_EQ(info.createdMs, info.modifiedMs);
  }
}

TEST_F(DirListPosix, EntryRemovedAfterListingHasNoInfo) {
  file("gone", "x");
  const std::unique_ptr<DirListing> listing = DirListing::open(dir_.string());
  ASSERT_TRUE(listing);
  // The name stays in entries() at index 0, but its information can no longer be had, so entryInfo
  // must report failure.
  fs::remove(dir_ / "gone");
  FileInfo info;
  EXPECT_FALSE(listing->entryInfo(0, info));
  EXPECT_FALSE(listing->entryInfo(1, info)) << "index past the end";
}

// Entries open relative to the folder the listing holds: a rename of the
// folder after listing changes nothing, and only regular files open.
TEST_F(DirListPosix, OpenEntryReadsRegularFilesRelativeToTheFolder) {
  fs::create_directory(dir_ / "in");
  std::ofstream(dir_ / "in" / "a.txt") << "alpha";
  fs::create_directory(dir_ / "in" / "folder");
  // The link target is relative, so it still resolves after the folder is renamed; a target with
  // the full old path would dangle.
  fs::create_symlink("a.txt", dir_ / "in" / "b-link");
  fs::create_symlink(dir_ / "nowhere", dir_ / "in" / "c-dangling");
  // Opening a pipe for reading in the ordinary blocking way waits for a writer, and none comes
  // here. An openEntry that did so would hang this test.
  ASSERT_EQ(mkfifo((dir_ / "in" / "d-pipe").c_str(), 0600), 0);
  std::ofstream(dir_ / "in" / "e-gone") << "x";
  const std::unique_ptr<DirListing> listing = DirListing::open((dir_ / "in").string());
  ASSERT_TRUE(listing);
  // From here on the path given to DirListing::open no longer exists, so an entry can be opened
  // only through the folder the listing holds.
  fs::rename(dir_ / "in", dir_ / "moved");
  fs::remove(dir_ / "moved" / "e-gone");

  const struct Row {
    const char* name;
    std::optional<std::string> contents;  // nullopt: refused
  } rows[] = {
      {"a.txt", "alpha"}, {"b-link", "alpha"}, {"c-dangling", {}},
      {"d-pipe", {}},     {"e-gone", {}},      {"folder", {}},
  };
  ASSERT_EQ(listing->entries().size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    ASSERT_EQ(listing->entries()[i].name, rows[i].name);
    std::optional<FileReader> reader = listing->openEntry(i);
    // Stops the test on a mismatch, so that contents is known to hold a value when it is
    // dereferenced below.
    ASSERT_EQ(reader.has_value(), rows[i].contents.has_value()) << rows[i].name;
    if (!reader) continue;
    char buffer[16];
    const std::int64_t n = reader->read(buffer, sizeof buffer);
    // A negative result from read becomes 0 here; cast to size_t unchanged, it would turn into a
    // huge length.
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(std::max<std::int64_t>(n, 0))), *rows[i].contents)
        << rows[i].name;
  }
  EXPECT_FALSE(listing->openEntry(std::size(rows))) << "index past the end";
}

// Thousands of long names need several reads of the folder.
TEST_F(DirListPosix, LargeFolderIsListedCompletelyInOrder) {
  const std::string pad(100, 'n');
  // Files are made from the highest number down, so creation order is the reverse of what is
  // expected. Adding 100000 keeps six digits, 100000 to 104999, which makes byte order and number
  // order the same.
  for (int i = 4999; i >= 0; --i) file(pad + std::to_string(100000 + i), "");
  const std::unique_ptr<DirListing> listing = DirListing::open(dir_.string());
  ASSERT_TRUE(listing);
  ASSERT_EQ(listing->entries().size(), 5000u);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(listing->entries()[i].name, pad + std::to_string(100000 + i));
}

TEST_F(DirListPosix, WhichFoldersAreListed) {
  file("plain", "");
  // A failed statfs counts as "not tmpfs", so a machine without the folder gets the fallback
  // chosen in the rows.
  const auto isTmpfs = [](const char* path) {
    struct statfs fs;
    return statfs(path, &fs) == 0 && fs.f_type == TMPFS_MAGIC;
  };
  // Two rows depend on the machine. A /dev that reports itself as tmpfs must be refused, yet a
  // tmpfs at /dev/shm must be listed; where /dev/shm is no tmpfs, that row falls back to the
  // scratch folder.
  const struct Row {
    const char* name;
    std::string path;
    bool listed;
  } rows[] = {
      {"ordinary folder", dir_.string(), true},
      {"file system root", "/", true},
      {"missing folder", (dir_ / "missing").string(), false},
      {"a file", (dir_ / "plain").string(), false},
      {"proc", "/proc", false},
      {"a folder inside proc", "/proc/self", false},
      {"sysfs", "/sys", false},
      {"devpts", "/dev/pts", false},
      {"the devices file system", "/dev", !isTmpfs("/dev")},
      {"tmpfs of its own inside /dev", isTmpfs("/dev/shm") ? "/dev/shm" : dir_.string(), true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(DirListing::open(row.path) != nullptr, row.listed) << row.name;
    // Opened below its listed parent, as the walk opens sub-folders, a
    // folder on a file system of its own must still be looked at.
    const std::unique_ptr<DirListing> parent = DirListing::open(fs::path(row.path).parent_path().string());
    // The root is its own parent, so it has nothing to be opened below. A refused parent gives no
    // handle either: /proc/self is skipped here because /proc is not listed.
    if (!parent || row.path == "/") continue;
    EXPECT_EQ(DirListing::open(row.path, parent->handle().get()) != nullptr, row.listed) << row.name << ", below";
  }
}

TEST_F(DirListPosix, FolderReplacedByALinkIsNotFollowedBelowItsParent) {
  fs::create_directories(dir_ / "elsewhere");
  // The link's target is an ordinary folder with a file in it, so following the link would give a
  // listing and not nullptr.
  file("elsewhere/secret", "");
  fs::create_directories(dir_ / "tree" / "sub");
  const std::unique_ptr<DirListing> parent = DirListing::open((dir_ / "tree").string());
  ASSERT_TRUE(parent);
  // The swap happens after the parent was listed, as when the tree changes during a walk.
  fs::remove(dir_ / "tree" / "sub");
  fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "tree" / "sub");

  EXPECT_EQ(DirListing::open((dir_ / "tree" / "sub").string(), parent->handle().get()), nullptr);
}

}  // namespace
