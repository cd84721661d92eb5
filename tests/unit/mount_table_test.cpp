// Reading the mount table's text and telling which mount points changed.
#include "platform/mount_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Spaces separate the fields, so special characters inside a mount point are written as octal
// escapes: \040 is a space, \011 a tab and \134 a backslash. The doubled backslashes put single
// ones into the text.
constexpr const char* kTable =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "35 22 0:31 / /home/ann/My\\040Disk rw - tmpfs none rw\n"
    "36 22 8:1 /srv /home/ann/back\\134slash\\011tab rw - ext4 /dev/sda1 rw\n"
    "37 22 0:32 / /home/ann/odd\\9 rw - tmpfs none rw\n"
    "short line\n";

// "\9" is no three-digit octal escape and stays as written. "short line" has no fifth field and
// yields no entry, so five lines give four points.
TEST(MountTable, MountPointsAreReadUnescapedFromTheFifthField) {
  std::vector<std::string> points;
  for (const MountLine& m : parseMountInfo(kTable)) points.push_back(m.point);
  EXPECT_EQ(points, (std::vector<std::string>{"/", "/home/ann/My Disk", "/home/ann/back\\slash\ttab",
                                              "/home/ann/odd\\9"}));
  EXPECT_TRUE(parseMountInfo("").empty());
}

TEST(MountTable, AMountAddedRemovedOrChangedNamesItsMountPointOnce) {
  const std::vector<MountLine> before = parseMountInfo(kTable);
  const struct Row {
    const char* name;
    const char* after;
    // Compared as a vector, so the order counts too. In the last row mounts 35 and 41 share a
    // mount point: one went and one came, yet it is named once. "/" is not named, as its line is
    // the same in both tables.
    std::vector<std::string> changed;
  } rows[] = {
      {"the same table", kTable, {}},
      {"a mount added",
       "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
       "35 22 0:31 / /home/ann/My\\040Disk rw - tmpfs none rw\n"
       "36 22 8:1 /srv /home/ann/back\\134slash\\011tab rw - ext4 /dev/sda1 rw\n"
       "37 22 0:32 / /home/ann/odd\\9 rw - tmpfs none rw\n"
       "40 35 0:40 / /home/ann/My\\040Disk/in rw - tmpfs none rw\n",
       {"/home/ann/My Disk/in"}},
      {"a mount removed, another replaced where it was",
       "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
       "41 22 0:41 / /home/ann/My\\040Disk rw - tmpfs none rw\n",
       {"/home/ann/My Disk", "/home/ann/back\\slash\ttab", "/home/ann/odd\\9"}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(changedMountPoints(before, parseMountInfo(row.after)), row.changed) << row.name;
}

}  // namespace
