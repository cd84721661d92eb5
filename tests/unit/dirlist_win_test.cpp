// Listing folders on Windows, run under Wine: everything comes from the
// enumeration itself.
#include "platform/dirlist.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <optional>

#include "platform/win.h"
#include "tests/unit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// FILETIME counts 100 ns ticks from 1601; this is the tick count at the start of 1970.
constexpr std::int64_t kUnixEpochTicks = 116444736000000000;

// Negative input gives a time before 1970: -15000000 ticks is 1.5 s earlier. The sum must stay at
// or above zero, because it is cast to unsigned before being split into two 32-bit halves.
FILETIME fileTime(std::int64_t ticksSinceUnixEpoch) {
  const auto ticks = static_cast<std::uint64_t>(kUnixEpochTicks + ticksSinceUnixEpoch);
  return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Each test gets a folder named after itself, so tests do not meet each other's files.
class DirListWin : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratchPath("dirlist-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted run may have left; otherwise CREATE_NEW in file() would fail on
    // the old names.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Attributes set by a test are reset before the removal so that they cannot get in its way.
    // Only direct entries of dir_ are reset, so attributes set deeper down would stay.
    for (const auto& e : fs::directory_iterator(dir_)) SetFileAttributesW(e.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(dir_);
  }

  // A file of `size` bytes (sparse beyond what is written) with the given
  // times, in 100 ns ticks from 1970.
  void file(const std::string& name, std::int64_t size, std::int64_t written, std::int64_t created) {
    // CREATE_NEW fails when the name is already there, so a test cannot reuse a file with old
    // times by mistake.
    const HANDLE h = CreateFileW(widen(path(name)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
    LARGE_INTEGER end;
    end.QuadPart = size;
    // Moving the file pointer and setting the end there gives the file its size without writing
    // any data, which keeps the 5 GiB file cheap.
    EXPECT_TRUE(SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h)) << name;
    const FILETIME c = fileTime(created), w = fileTime(written);
    EXPECT_TRUE(SetFileTime(h, &c, nullptr, &w)) << name;
    CloseHandle(h);
  }

  // Joined by hand: std::filesystem here reads narrow text in the ANSI code
  // page, not as UTF-8.
  std::string path(const std::string& name) const { return dir_.string() + "\\" + name; }

  // Wine keeps no creation time of its own and reports the last write time
  // instead; the listing can only pass on what the system reports.
  bool keepsCreationTime(const std::string& name, std::int64_t created) const {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // Compared in raw ticks and not in milliseconds, so a time that is merely close does not count
    // as kept.
    const FILETIME expected = fileTime(created);
    return GetFileAttributesExW(widen(path(name)).c_str(), GetFileExInfoStandard, &data) &&
           data.ftCreationTime.dwLowDateTime == expected.dwLowDateTime &&
           data.ftCreationTime.dwHighDateTime == expected.dwHighDateTime;
  }

  fs::path dir_;
};

TEST_F(DirListWin, EntriesSortedByBytesWithAttributesSizesAndTimes) {
  // 17000000001234567 ticks divided by 10000 is 1700000000123.4567 ms, expected as 1700000000123.
  file("b.txt", 5, 17000000001234567, 16000000000000000);
  // 5368709120 bytes do not fit in 32 bits, so a listing that dropped the high half of the size
  // would fail here.
  file("big", 5LL << 30, 0, 0);
  // The write time is -1500.5 ms and must round down to -1501; cutting towards zero would give
  // -1500, the same as the creation time.
  file("old", 0, -15005000, -15000000);  // 1969-12-31 23:59:58.4995 and 58.5
  file("hidden", 1, 0, 0);
  file("system", 1, 0, 0);
  file("\xC3\xA9t\xC3\xA9", 0, 0, 0);
  fs::create_directory(dir_ / "Sub");
  ASSERT_TRUE(SetFileAttributesW(widen(path("hidden")).c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesW(widen(path("system")).c_str(), FILE_ATTRIBUTE_SYSTEM));

  // Hidden is expected for the system attribute as well as for the hidden one. An empty time is
  // not compared, and createdMs needs createdTicks beside it, because the check dereferences both.
  const struct Row {
    const char* name;
    EntryKind kind;
    bool hidden;
    std::int64_t size;
    std::optional<std::int64_t> modifiedMs, createdMs, createdTicks;
  } rows[] = {
      {"Sub", EntryKind::dir, false, 0, {}, {}, {}},
      {"b.txt", EntryKind::file, false, 5, 1700000000123, 1600000000000, 16000000000000000},
      {"big", EntryKind::file, false, 5LL << 30, 0, {}, {}},
      {"hidden", EntryKind::file, true, 1, {}, {}, {}},
      {"old", EntryKind::file, false, 0, -1501, -1500, -15000000},
      {"system", EntryKind::file, true, 1, {}, {}, {}},
      {"\xC3\xA9t\xC3\xA9", EntryKind::file, false, 0, {}, {}, {}},
  };

  const std::unique_ptr<DirListing> listing = DirListing::open(dir_.string());
  ASSERT_TRUE(listing);
  const auto& entries = listing->entries();
  // Stops on a mismatch, since the loop indexes rows by entry.
  ASSERT_EQ(entries.size(), std::size(rows));
  for (size_t i = 0; i < entries.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(entries[i].name, row.name);
    EXPECT_EQ(entries[i].kind, row.kind);
    FileInfo info;
    ASSERT_TRUE(listing->entryInfo(i, info));
    EXPECT_EQ(info.isDir, row.kind == EntryKind::dir);
    EXPECT_FALSE(info.isLink);
    EXPECT_EQ(info.isRegular, row.kind == EntryKind::file);
    EXPECT_EQ(info.hiddenAttr, row.hidden);
    if (row.kind == EntryKind::file) {
      EXPECT_EQ(info.size, row.size);
    }
    if (row.modifiedMs) {
      EXPECT_EQ(info.modifiedMs, *row.modifiedMs);
    }
    if (row.createdMs) {
      // Where the system did not keep the creation time, the listing is expected to show the write
      // time in its place.
      EXPECT_EQ(info.createdMs, keepsCreationTime(row.name, *row.createdTicks) ? *row.createdMs : info.modifiedMs);
    }
    FileInfo alone;
    EXPECT_TRUE(pathEntryInfo(path(row.name), alone) && alone == info);
  }
  FileInfo none;
  // "b*" would match b.txt if the path were handed on as a search pattern; a lookup of one path
  // must refuse it.
  for (const std::string& wrong : {path("missing"), path("b*"), std::string()})
    EXPECT_FALSE(pathEntryInfo(wrong, none)) << wrong;
}

TEST_F(DirListWin, WhichFoldersAreListed) {
  file("plain", 0, 0, 0);
  const struct Row {
    const char* name;
    std::string path;
    bool listed;
  } rows[] = {
      {"ordinary folder", dir_.string(), true},
      {"with a trailing separator", dir_.string() + "\\", true},
      {"drive root", "C:\\", true},
      {"missing folder", path("missing"), false},
      {"a file", path("plain"), false},
  };
  for (const Row& row : rows) EXPECT_EQ(DirListing::open(row.path) != nullptr, row.listed) << row.name;
}

TEST_F(DirListWin, DriveRootListsItsFolders) {
  const std::unique_ptr<DirListing> listing = DirListing::open("C:\\");
  ASSERT_TRUE(listing);
  bool windows = false;
  // The name is compared with case, so this expects the lower-case spelling of the folder.
  for (const DirEntry& e : listing->entries()) windows = windows || (e.name == "windows" && e.kind == EntryKind::dir);
  EXPECT_TRUE(windows);
}

// Wine stands for its Unix symbolic links (such as the profile's Desktop,
// linked to the Unix home) with reparse points that carry no tag; following
// them could lead the walk in circles.
TEST_F(DirListWin, ReparsePointWithoutATagIsALink) {
  const std::string profile = narrow(_wgetenv(L"USERPROFILE"));
  const std::unique_ptr<DirListing> listing = DirListing::open(profile);
  ASSERT_TRUE(listing);
  int seen = 0;
  for (size_t i = 0; i < listing->entries().size(); ++i) {
    const DirEntry& e = listing->entries()[i];
    // The attributes are read a second time, apart from the listing, to decide which entries the
    // check applies to.
    const DWORD attrs = GetFileAttributesW(widen(profile + "\\" + e.name).c_str());
    // An entry whose attributes cannot be read is passed over, as is one that is no reparse point.
    if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    ++seen;
    FileInfo info;
    ASSERT_TRUE(listing->entryInfo(i, info));
    EXPECT_EQ(e.kind, EntryKind::link) << e.name;
    EXPECT_TRUE(info.isLink && !info.isDir && !info.isRegular) << e.name;
  }
  // Without a single reparse point nothing was checked, so the test reports a skip and not a pass.
  if (seen == 0) GTEST_SKIP() << "no reparse point in " << profile;
}

}  // namespace
