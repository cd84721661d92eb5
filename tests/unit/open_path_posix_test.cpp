/*
 * Opens files through a path longer than the system takes in one call, and checks which paths are
 * refused outright. Listing, sequential reading and reading at an offset are each tried at the
 * bottom of the same deep tree.
 */
#include "platform/open_path.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/dirlist.h"
#include "platform/file_reader.h"
#include "platform/random_access_file.h"
#include "tests/unit/deep_tree_posix.h"
#include "tests/unit/scratch_dir.h"

namespace {

using OpenPath = ScratchDirTest;

TEST_F(OpenPath, ReachesTheBottomOfATreeDeeperThanPathMax) {
  const std::string deep = buildDeepTree(dir_.string(), {{"bottom.txt", "found"}});
  // Without this length the test would prove nothing, as a plain open() would succeed too.
  ASSERT_GT(deep.size(), static_cast<size_t>(PATH_MAX));
  const std::string file = deep + "/bottom.txt";

  const std::unique_ptr<DirListing> listing = DirListing::open(deep);
  ASSERT_TRUE(listing);
  ASSERT_EQ(listing->entries().size(), 1u);
  EXPECT_EQ(listing->entries()[0].name, "bottom.txt");

  std::optional<FileReader> reader = FileReader::open(file);
  ASSERT_TRUE(reader);
  char bytes[16];
  EXPECT_EQ(std::string(bytes, static_cast<size_t>(reader->read(bytes, sizeof bytes))), "found");

  std::optional<RandomAccessFile> served = RandomAccessFile::open(file);
  ASSERT_TRUE(served);
  // Offset 1 skips the "f" of "found".
  EXPECT_EQ(std::string(bytes, static_cast<size_t>(served->readAt(1, bytes, sizeof bytes))), "ound");

  const int missing = openPath(deep + "/missing.txt", O_RDONLY);
  EXPECT_EQ(missing, -1);
  // ENOENT, and not ENAMETOOLONG, shows that the folder was reached and the name looked up there.
  EXPECT_EQ(errno, ENOENT);
  removeDeepTree(dir_.string());
}

TEST_F(OpenPath, RefusesRelativePathsAndNul) {
  using namespace std::string_literals;
  const std::string file = (dir_ / "f.txt").string();
  std::ofstream(file) << "x";
  // The s suffix keeps the NUL and what follows. Cut at the NUL, the fourth path would name the
  // existing f.txt and open it.
  const std::string refused[] = {"f.txt", ".", "", file + "\0.txt"s, dir_.string() + "\0/f.txt"s};
  for (const std::string& path : refused) {
    EXPECT_EQ(openPath(path, O_RDONLY), -1) << path;
    EXPECT_EQ(errno, EINVAL) << path;
  }
  const int fd = openPath(file, O_RDONLY);
  EXPECT_GE(fd, 0);
  close(fd);
}

}  // namespace
