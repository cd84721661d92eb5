// What the whole computer stands for: the Windows drives it indexes and
// the Linux file systems it leaves out, as pure rules fed with the
// system's facts, so both are checked on any machine.
#include "platform/whole_computer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WholeComputer, OnlyFixedDrivesAreIndexed) {
  // The last row casts a number that no other row names, so a drive type the rule does not know
  // must be left out like the other unfixed ones.
  const struct Row {
    DriveType type;
    bool indexed;
  } rows[] = {
      {DriveType::fixed, true},      {DriveType::removable, false}, {DriveType::remote, false},
      {DriveType::cdRom, false},     {DriveType::ramDisk, false},   {DriveType::unknown, false},
      {DriveType::noRootDir, false}, {static_cast<DriveType>(42), false},
  };
  for (const Row& row : rows) {
    const LetteredDrive drive{'D', row.type};
    // The braces pass a view of one drive, so each type is judged alone: a fixed D gives the
    // single root "D:\", anything else an empty list.
    EXPECT_EQ(fixedDriveRoots({&drive, 1}), row.indexed ? std::vector<std::string>{"D:\\"} : std::vector<std::string>{})
        << "drive type " << static_cast<unsigned>(row.type);
  }
  // Several drives at once: C and E come back in the order given. '@' is marked fixed but is no
  // letter; it sits just before 'A' in ASCII, so a lower bound that is off by one would let it
  // through.
  const LetteredDrive machine[] = {{'A', DriveType::removable}, {'C', DriveType::fixed}, {'D', DriveType::cdRom},
                                   {'E', DriveType::fixed},     {'Z', DriveType::remote}, {'@', DriveType::fixed}};
  EXPECT_EQ(fixedDriveRoots(machine), (std::vector<std::string>{"C:\\", "E:\\"}));
}

TEST(WholeComputer, NetworkAndRemovableFileSystemsAreLeftOut) {
  // Any one of three facts leaves a file system out: a network type, the removable flag, or a
  // mount point at or below /media or /run/media. The vfat rows show the last two apart.
  // "/mediation" stays in, so the folder name has to match as a whole path component, not as a
  // bare prefix.
  const struct Row {
    const char* point;
    const char* type;
    bool removable;
    bool leftOut;
  } rows[] = {
      {"/", "ext4", false, false},
      {"/home", "btrfs", false, false},
      {"/srv/data", "xfs", false, false},
      {"/tmp", "tmpfs", false, false},
      {"/mnt/disk", "ntfs3", false, false},
      {"/mnt/fuse", "fuseblk", false, false},
      {"/mediation", "ext4", false, false},
      {"/mnt/share", "nfs", false, true},
      {"/mnt/share4", "nfs4", false, true},
      {"/mnt/win", "cifs", false, true},
      {"/mnt/win3", "smb3", false, true},
      {"/home/ann/remote", "fuse.sshfs", false, true},
      {"/home/ann/remote2", "sshfs", false, true},
      {"/mnt/host", "9p", false, true},
      {"/mnt/ceph", "ceph", false, true},
      {"/run/user/1000/gvfs", "fuse.gvfsd-fuse", false, true},
      {"/mnt/stick", "vfat", true, true},
      {"/media/ann/STICK", "vfat", false, true},
      {"/media", "ext4", false, true},
      {"/run/media/ann/DISC", "iso9660", false, true},
  };
  for (const Row& row : rows)
    EXPECT_EQ(leftOutOfWholeComputer({row.point, row.type, row.removable}), row.leftOut)
        << row.point << " " << row.type << (row.removable ? " (removable)" : "");
}

TEST(WholeComputer, TheMountTableGivesEachFileSystemsTypeAndItsDevicesFlag) {
  // Lines in the format of Linux's mountinfo: the third field is the device, the fifth the mount
  // point, with a space written as octal \040. Between zero and two optional fields precede the
  // lone "-" here, so the type can only be located from that separator.
  const char* table =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "40 22 8:17 / /media/ann/My\\040Stick rw - vfat /dev/sdb1 rw\n"
      "41 22 0:45 / /mnt/share rw shared:7 master:2 - nfs4 srv:/export rw\n"
      "42 22 0:46 / /home/ann/remote rw - fuse.sshfs ann@srv: rw\n"
      "no separator here\n";
  // Keeps each device asked about as its own string, so the later count does not depend on how
  // long the viewed text lives.
  std::vector<std::string> asked;
  const auto removable = [&](std::string_view device) {
    asked.emplace_back(device);
    return device == "8:17";
  };
  const std::vector<MountedFileSystem> found = mountedFileSystems(table, removable);
  // Must stop the test on a mismatch, since the loop below indexes rows by the size of found.
  ASSERT_EQ(found.size(), 4u);
  // Expected by mount point, not in table order: /home/ann/remote is the fourth line above but
  // comes second here.
  const struct Row {
    const char* point;
    const char* type;
    bool removable;
  } rows[] = {{"/", "ext4", false},
              {"/home/ann/remote", "fuse.sshfs", false},
              {"/media/ann/My Stick", "vfat", true},
              {"/mnt/share", "nfs4", false}};
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].point, rows[i].point) << i;
    EXPECT_EQ(found[i].type, rows[i].type) << rows[i].point;
    EXPECT_EQ(found[i].removable, rows[i].removable) << rows[i].point;
  }
  // One question per file system, so the line without a separator adds none.
  EXPECT_EQ(asked.size(), 4u);
}

}  // namespace
