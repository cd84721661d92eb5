// The rule by which the walk and the quick index tell what an entry is,
// for both kinds of listing on any machine: one that carries every entry's
// information (Windows) and one that names only the kind (Linux).
#include "search/walked_entry.h"

#include <gtest/gtest.h>

#include <optional>

#include "index/folder_node.h"

namespace {

const FileInfo kFolder{.isDir = true};
const FileInfo kLink{.isLink = true};
const FileInfo kFile{.isRegular = true};
const FileInfo kJunction{.isJunction = true};

TEST(WalkedEntry, KindAndInformationDecideWhatTheWalkTakesAnEntryFor) {
  struct Row {
    const char* name;
    EntryKind kind;
    std::optional<FileInfo> info;  // nullopt: it could not be read
    bool listingCarriesInfo;
    bool needsInfo;
    WalkedAs want;
  };
  const Row rows[] = {
      // The listing names the kind: its word is taken, the information unread.
      {"named folder", EntryKind::dir, std::nullopt, false, false, WalkedAs::folder},
      {"named link", EntryKind::link, std::nullopt, false, false, WalkedAs::link},
      {"named file", EntryKind::file, std::nullopt, false, false, WalkedAs::other},
      {"named other", EntryKind::other, std::nullopt, false, false, WalkedAs::other},
      {"named folder, information disagreeing", EntryKind::dir, kLink, false, false, WalkedAs::folder},
      // It did not say: the information tells, and without it the entry is passed over.
      {"unknown, a folder", EntryKind::unknown, kFolder, false, true, WalkedAs::folder},
      {"unknown, a link", EntryKind::unknown, kLink, false, true, WalkedAs::link},
      {"unknown, a file", EntryKind::unknown, kFile, false, true, WalkedAs::other},
      {"unknown, unreadable", EntryKind::unknown, std::nullopt, false, true, WalkedAs::unreadable},
      // A listing that carries the information: it always decides.
      {"carried folder", EntryKind::dir, kFolder, true, true, WalkedAs::folder},
      {"carried, kind disagreeing", EntryKind::file, kFolder, true, true, WalkedAs::folder},
      {"carried link to a folder", EntryKind::link, kLink, true, true, WalkedAs::link},
      {"carried junction", EntryKind::other, kJunction, true, true, WalkedAs::other},
      {"carried, unreadable", EntryKind::dir, std::nullopt, true, true, WalkedAs::unreadable},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(walkNeedsInfo(row.kind, row.listingCarriesInfo), row.needsInfo);
    EXPECT_EQ(walkedAs(row.kind, row.info ? &*row.info : nullptr, row.listingCarriesInfo), row.want);
  }
}

// The index keeps a node for exactly the entries this system's walk enters.
TEST(WalkedEntry, TheIndexEntersWhatTheWalkEnters) {
  const std::optional<FileInfo> infos[] = {std::nullopt, kFolder, kLink, kFile, kJunction};
  for (const EntryKind kind :
       {EntryKind::file, EntryKind::dir, EntryKind::link, EntryKind::other, EntryKind::unknown}) {
    for (const std::optional<FileInfo>& info : infos) {
      SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << ", information "
                                      << (info ? (info->isDir ? "dir" : info->isLink ? "link" : "file") : "none"));
      const bool walkEnters = walkedAs(kind, walkNeedsInfo(kind) && info ? &*info : nullptr) == WalkedAs::folder;
      EXPECT_EQ(makeRecord(kind, info).isWalkedFolder(), walkEnters);
    }
  }
}

}  // namespace
