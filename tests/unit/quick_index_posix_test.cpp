// The quick index against the walk of the disk on Linux: symbolic links,
// dot names, and the memory an entry takes.
#include "index/quick_index.h"

#include <malloc.h>

#include "index/tree_scan.h"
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

TEST_F(QuickIndexTest, MemoryPerEntryStaysUnderOneHundredBytes) {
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
  EXPECT_LE(static_cast<double>(after - before) / static_cast<double>(tree->total), 100.0);
}

}  // namespace
}  // namespace quick_index_test
