// The file systems mounted in this process's view of the folders, and
// which mount points changed between two readings: a folder watcher hears
// of no mount or unmount from the folders' own notices, so it compares
// the table instead. Reading the table's text is pure, so its rules are
// checked on any machine; MountTable itself is Linux's (its body is
// mount_table_posix.cpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One line of /proc/self/mountinfo: where it is mounted (unescaped), and
// the whole line, which changes whenever what is mounted there does (a new
// mount, a remount, another file system in the same place).
struct MountLine {
  std::string point;
  std::string line;
  auto operator<=>(const MountLine&) const = default;
};

// The field at `index` (from 0) of a mountinfo line, whose fields are
// separated by single spaces, still escaped; empty past the last.
std::string_view mountInfoField(std::string_view line, int index);

// The lines of a mountinfo text, sorted; lines without a mount point are
// left out. The system writes a space, tab, newline or backslash in a path
// as \040, \011, \012 and \134.
std::vector<MountLine> parseMountInfo(std::string_view text);

// The mount points of every line in one reading and not the other, each
// once, in order.
std::vector<std::string> changedMountPoints(const std::vector<MountLine>& before,
                                            const std::vector<MountLine>& after);

// The mount table kept open: the system marks it (POLLPRI) whenever a
// file system is mounted, unmounted or moved, and reread() tells where.
class MountTable {
 public:
  // Opens and reads the table. Where it cannot be opened fd() is -1 and
  // nothing is ever reported.
  MountTable();
  ~MountTable();
  MountTable(const MountTable&) = delete;
  MountTable& operator=(const MountTable&) = delete;

  // To poll for POLLPRI (the system also sets POLLERR with it).
  int fd() const { return fd_; }
  // Reads the table again: the mount points that changed since the last
  // reading. Empty when it cannot be read.
  std::vector<std::string> reread();

 private:
  bool read(std::vector<MountLine>& out) const;

  int fd_ = -1;
  std::vector<MountLine> lines_;
};
