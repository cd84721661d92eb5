/*
 * Feeds Linux's own facts to the shared rules: the mount table's text, and each device's removable
 * flag from /sys.
 */
#include <string>

#include "platform/file_ops.h"
#include "platform/whole_computer.h"

namespace {

// A partition's own folder in /sys has no flag; its disk's, one above, has.
bool removableDevice(std::string_view device) {
  const std::string folder = "/sys/dev/block/" + std::string(device);
  for (const char* flag : {"/removable", "/../removable"}) {
    std::string text;
    if (readWholeFile(folder + flag, text).ok()) return text.starts_with('1');
  }
  // A device without a readable flag counts as not removable.
  return false;
}

}  // namespace

std::vector<std::string> wholeComputerPlaces() { return {"/"}; }

std::vector<std::string> wholeComputerLeftOut() {
  std::string table;
  if (!readWholeFile("/proc/self/mountinfo", table).ok()) return {};
  std::vector<std::string> out;
  // The root stays in even when its own disk is removable, since it is the one place covered.
  for (const MountedFileSystem& fs : mountedFileSystems(table, removableDevice))
    if (fs.point != "/" && leftOutOfWholeComputer(fs)) out.push_back(fs.point);
  return out;
}
