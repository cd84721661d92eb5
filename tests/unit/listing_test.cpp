/*
 * Checks the folder picker's two steps: choosing which entries of a listing to offer, and tidying
 * a requested path while naming the parent to go up to. offered feeds pickerFolders a table of
 * made-up entries, with a callback supplying the file information. folderView takes the path style
 * as an argument, so the Windows and POSIX rules can be tested on either system.
 */
#include "files/listing.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

struct Entry {
  const char* name;
  EntryKind kind;
  std::optional<FileInfo> info;  // nullopt: cannot be read
};

std::vector<std::string> offered(const std::vector<Entry>& listing) {
  std::vector<DirEntry> entries;
  for (const Entry& e : listing) entries.push_back({e.name, e.kind});
  // The index given to the callback counts in entries, which has the same order as listing, so it
  // finds the matching info. Returning false stands for information that cannot be read.
  return pickerFolders(entries, [&](size_t i, FileInfo& out) {
    if (!listing[i].info) return false;
    out = *listing[i].info;
    return true;
  });
}

const FileInfo kFolder{.isDir = true};
const FileInfo kHiddenFolder{.isDir = true, .hiddenAttr = true};
const FileInfo kFile{.isRegular = true};
const FileInfo kLink{.isLink = true};

// An unreadable entry is kept when the listing already calls it a folder, but dropped when its
// kind is unknown, as nothing then shows that it is one. A link is left out even if isDir is set
// as well.
TEST(PickerFolders, KeepsVisibleRealFolders) {
  const struct Row {
    const char* name;
    Entry entry;
    bool kept;
  } rows[] = {
      {"folder", {"docs", EntryKind::dir, kFolder}, true},
      {"folder whose information cannot be read", {"gone", EntryKind::dir, std::nullopt}, true},
      {"dot name", {".git", EntryKind::dir, kFolder}, false},
      {"hidden or system attribute", {"Secret", EntryKind::dir, kHiddenFolder}, false},
      {"link to a folder", {"linked", EntryKind::link, kLink}, false},
      {"file", {"c.txt", EntryKind::file, kFile}, false},
      {"device or pipe", {"fifo", EntryKind::other, FileInfo{}}, false},
      {"unknown kind, a folder", {"later", EntryKind::unknown, kFolder}, true},
      {"unknown kind, hidden folder", {"later", EntryKind::unknown, kHiddenFolder}, false},
      {"unknown kind, a link", {"later", EntryKind::unknown, FileInfo{.isDir = true, .isLink = true}}, false},
      {"unknown kind, a file", {"later", EntryKind::unknown, kFile}, false},
      {"unknown kind, unreadable", {"later", EntryKind::unknown, std::nullopt}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<std::string> want =
        row.kept ? std::vector<std::string>{row.entry.name} : std::vector<std::string>{};
    EXPECT_EQ(offered({row.entry}), want);
  }
}

TEST(PickerFolders, SortsByLowerCasedBytes) {
  // The listing arrives in byte order, upper case first.
  const std::vector<Entry> listing = {
      {"A", EntryKind::dir, kFolder},
      {"Zeta", EntryKind::dir, kFolder},
      {"a", EntryKind::dir, kFolder},
      {"b", EntryKind::dir, kFolder},
      {"eagle", EntryKind::dir, kFolder},
      {"\xC3\x89mile", EntryKind::dir, kFolder},       // Émile
      {"\xC3\xA9t\xC3\xA9", EntryKind::dir, kFolder},  // été
  };
  // Lowered, eagle comes before Zeta (e is 0x65, z is 0x7A), though byte order puts Z (0x5A)
  // first. A and a become equal and stay in listing order. Both accented names begin with C3 A9
  // once lowered, so they follow z, and m before t decides between them.
  EXPECT_EQ(offered(listing),
            (std::vector<std::string>{"A", "a", "b", "eagle", "Zeta", "\xC3\x89mile", "\xC3\xA9t\xC3\xA9"}));
}

TEST(FolderView, CleansThePathAndNamesItsParent) {
  const struct Row {
    const char* name;
    PathStyle style;
    const char* requested;
    const char* path;
    const char* parent;
  } rows[] = {
      {"untidy Windows path", PathStyle::windows, "C:/Users//Public/", "C:\\Users\\Public", "C:\\Users"},
      {"one below a drive root", PathStyle::windows, "C:\\Users\\", "C:\\Users", "C:\\"},
      {"drive root", PathStyle::windows, "C:\\", "C:\\", ""},
      {"drive root with a slash", PathStyle::windows, "C:/", "C:\\", ""},
      {"dot dot resolved", PathStyle::windows, "C:\\a\\..\\b", "C:\\b", "C:\\"},
      {"share root", PathStyle::windows, "\\\\server\\share", "\\\\server\\share", ""},
      {"share root keeps its separator", PathStyle::windows, "\\\\server\\share\\", "\\\\server\\share\\",
       ""},
      {"folder in a share", PathStyle::windows, "\\\\server\\share\\dir", "\\\\server\\share\\dir",
       "\\\\server\\share\\"},
      {"untidy POSIX path", PathStyle::posix, "/home//me/./docs/", "/home/me/docs", "/home/me"},
      {"POSIX root", PathStyle::posix, "/", "/", ""},
      {"one below the POSIX root", PathStyle::posix, "/home", "/home", "/"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // An empty parent means there is nothing further up. Where the parent is a root it keeps its
    // separator: C:\Users goes up to C:\, because C: alone means the drive's current folder.
    const FolderView view = folderView(row.requested, row.style);
    EXPECT_EQ(view.path, row.path);
    EXPECT_EQ(view.parent, row.parent);
  }
}

}  // namespace
