#include "platform/whole_computer.h"

#include <algorithm>
#include <array>

#include "platform/mount_table.h"

namespace {

// By the mount table's names; a FUSE file system is named "fuse." and the
// program that serves it.
constexpr std::array<std::string_view, 24> kNetworkFileSystems = {
    "nfs",        "nfs4",           "cifs",          "smb3",         "smbfs",           "ncpfs",
    "9p",         "afs",            "ceph",          "glusterfs",    "lustre",          "coda",
    "davfs",      "sshfs",          "fuse.sshfs",    "fuse.rclone",  "fuse.s3fs",       "fuse.glusterfs",
    "fuse.davfs2", "fuse.curlftpfs", "fuse.gvfsd-fuse", "fuse.smbnetfs", "fuse.cephfs", "fuse.gcsfuse",
};

// Where desktops mount media as it is plugged in.
constexpr std::array<std::string_view, 2> kMediaFolders = {"/media", "/run/media"};

bool atOrBelow(std::string_view path, std::string_view folder) {
  return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// The first field after the separator " - ", which the optional fields
// before it make no fixed number: the file system's type.
std::string_view typeField(std::string_view line) {
  const size_t dash = line.find(" - ");
  return dash == std::string_view::npos ? std::string_view() : mountInfoField(line.substr(dash + 3), 0);
}

}  // namespace

std::vector<std::string> fixedDriveRoots(std::span<const LetteredDrive> drives) {
  std::vector<std::string> out;
  for (const LetteredDrive& d : drives)
    if (d.type == DriveType::fixed && d.letter >= 'A' && d.letter <= 'Z') out.push_back({d.letter, ':', '\\'});
  return out;
}

bool leftOutOfWholeComputer(const MountedFileSystem& fs) {
  if (std::find(kNetworkFileSystems.begin(), kNetworkFileSystems.end(), fs.type) != kNetworkFileSystems.end())
    return true;
  if (fs.removable) return true;
  return std::any_of(kMediaFolders.begin(), kMediaFolders.end(),
                     [&](std::string_view media) { return atOrBelow(fs.point, media); });
}

std::vector<MountedFileSystem> mountedFileSystems(std::string_view mountinfo,
                                                   const std::function<bool(std::string_view)>& removable) {
  std::vector<MountedFileSystem> out;
  for (const MountLine& m : parseMountInfo(mountinfo)) {
    const std::string_view type = typeField(m.line);
    if (type.empty()) continue;
    // The third field is the device's "major:minor".
    out.push_back({m.point, std::string(type), removable(mountInfoField(m.line, 2))});
  }
  return out;
}
