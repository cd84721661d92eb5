// What "the whole computer" stands for when the quick index is asked to
// cover it: the places it expands to on this machine now, and the file
// systems below them that it leaves out because reading them costs others
// (a network's servers) or they come and go (removable media). The rules
// are pure functions, so that both systems' are checked on any machine;
// the bodies feed them the system's own facts.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What Windows' GetDriveTypeW says of a drive's root, by its own values.
enum class DriveType : unsigned {
  unknown = 0,
  noRootDir = 1,
  removable = 2,
  fixed = 3,
  remote = 4,
  cdRom = 5,
  ramDisk = 6,
};

struct LetteredDrive {
  char letter;  // 'A' to 'Z'
  DriveType type;
};

// "X:\" for each fixed drive, in the order given: removable, optical,
// network and RAM drives are left out, as are letters the system cannot
// place.
std::vector<std::string> fixedDriveRoots(std::span<const LetteredDrive> drives);

// One mounted file system as the mount table (and its block device) tells.
struct MountedFileSystem {
  std::string point;       // where it is mounted, unescaped
  std::string type;        // as the table names it: "ext4", "nfs4", "fuse.sshfs"…
  bool removable = false;  // its block device says it is removable
};

// Whether the whole computer's index leaves this file system out: network
// file systems (NFS, SMB, sshfs, 9p and the like, whose reading loads a
// server and may hang with the network) and removable media (a removable
// block device, or anything the desktop mounts under /media or /run/media).
// The system's pseudo file systems need no rule here: no listing ever
// enters them (see DirListing::open).
bool leftOutOfWholeComputer(const MountedFileSystem& fs);

// The file systems in a mountinfo text (as /proc/self/mountinfo), each with
// its device's removable flag from `removable`, which is given the
// device's "major:minor" field.
std::vector<MountedFileSystem> mountedFileSystems(std::string_view mountinfo,
                                                   const std::function<bool(std::string_view)>& removable);

// Whether a new installation's quick index covers the whole computer
// (Windows) rather than the home folder (Linux, where "/" holds the
// system's own files too).
#ifdef _WIN32
inline constexpr bool kIndexWholeComputerFirst = true;
#else
inline constexpr bool kIndexWholeComputerFirst = false;
#endif

// The places the whole computer stands for now: every fixed drive on
// Windows, "/" on Linux.
std::vector<std::string> wholeComputerPlaces();

// The mount points now mounted that leftOutOfWholeComputer leaves out, in
// order; none on Windows, whose drives are places of their own.
std::vector<std::string> wholeComputerLeftOut();
