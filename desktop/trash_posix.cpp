#include "desktop/trash.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/process_posix.h"

namespace {

// More names taken than this in one trash means something other than
// deleted files holds them; the item is then refused.
constexpr int kMaxNameAttempts = 1000;

std::optional<struct stat> linkStatus(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

// The device of the path, or of its nearest parent that exists: the file
// system a trash folder not yet made would be made on.
std::optional<dev_t> deviceOfNearest(std::string path) {
  for (;;) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return st.st_dev;
    const std::string up = parentPath(path);
    if (up.empty() || up == path) return std::nullopt;
    path = up;
  }
}

std::string homeTrash() {
  std::string data = getEnv("XDG_DATA_HOME");
  // The desktop ignores a relative value, as it does for every XDG folder.
  if (!isAbsolutePath(data)) data = joinPath({homeDir(), ".local/share"});
  return joinPath({data, "Trash"});
}

// The highest folder holding `path` on its file system; the path itself
// when it is the top of one (a mount point, which cannot be moved).
std::string topFolderOf(const std::string& path, dev_t device) {
  std::string top = path;
  for (;;) {
    const std::string up = parentPath(top);
    if (up.empty() || up == top) return top;
    const auto st = linkStatus(up);
    if (!st || st->st_dev != device) return top;
    top = up;
  }
}

// A folder of the user's own, made for the user alone when missing, that
// is no link: where deleted items may be kept.
bool ownTrashFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  const auto st = linkStatus(path);
  return st && S_ISDIR(st->st_mode) && st->st_uid == getuid();
}

struct TrashPlace {
  std::string folder;  // holds files/ and info/
  std::string top;     // what the recorded path is relative to; empty for the home trash
};

bool readyTrash(const TrashPlace& place) {
  return ownTrashFolder(place.folder) && ownTrashFolder(joinPath({place.folder, "files"})) &&
         ownTrashFolder(joinPath({place.folder, "info"}));
}

// The trash of the file system the item is on: the shared .Trash, which
// must be a real folder with the sticky bit, else the user's own one.
std::optional<TrashPlace> topTrashFor(const std::string& path, dev_t device) {
  const std::string top = topFolderOf(path, device);
  if (top == path) return std::nullopt;
  const std::string uid = std::to_string(getuid());
  const std::string shared = joinPath({top, ".Trash"});
  if (const auto st = linkStatus(shared); st && S_ISDIR(st->st_mode) && (st->st_mode & S_ISVTX)) {
    TrashPlace place{joinPath({shared, uid}), top};
    if (readyTrash(place)) return place;
  }
  TrashPlace place{joinPath({top, ".Trash-" + uid}), top};
  if (readyTrash(place)) return place;
  return std::nullopt;
}

std::int64_t nowUnixMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Writes the info file under a name that neither it nor the kept item has
// yet (O_EXCL: two deletions at once never share one); the name chosen.
std::optional<std::string> claimName(const TrashPlace& place, const std::string& path, std::string& error) {
  const std::string recorded = place.top.empty() ? path
                               : place.top == "/" ? path.substr(1)
                                                  : path.substr(place.top.size() + 1);
  const std::string text = trashInfoText(recorded, localTime(nowUnixMs()).value_or(LocalTime{}));
  const std::string base = baseName(path);
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    const std::string name = attempt == 1 ? base : base + "." + std::to_string(attempt);
    if (linkStatus(joinPath({place.folder, "files", name}))) continue;
    const std::string info = joinPath({place.folder, "info", name + ".trashinfo"});
    const int fd = open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      error = lastFileError("cannot write", info);
      return std::nullopt;
    }
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (close(fd) != 0 || !written) {
      error = lastFileError("cannot write", info);
      unlink(info.c_str());
      return std::nullopt;
    }
    return name;
  }
  error = "the trash holds too many items named " + base;
  return std::nullopt;
}

FileStatus moveInto(const TrashPlace& place, const std::string& path) {
  std::string error;
  const std::optional<std::string> name = claimName(place, path, error);
  if (!name) return FileStatus::failure(error);
  const std::string target = joinPath({place.folder, "files", *name});
  // Never onto an item that took the name meanwhile.
  int moved = renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  if (moved != 0 && errno == EINVAL && !linkStatus(target)) moved = rename(path.c_str(), target.c_str());
  if (moved == 0) return FileStatus::success();
  FileStatus failed = FileStatus::failure(lastFileError("cannot move to the trash", path));
  unlink(joinPath({place.folder, "info", *name + ".trashinfo"}).c_str());
  return failed;
}

FileStatus trashHere(const std::string& path) {
  const auto st = linkStatus(path);
  if (!st) return FileStatus::failure(lastFileError("cannot find", path));
  const std::string home = homeTrash();
  if (deviceOfNearest(home) == st->st_dev) {
    const std::string data = parentPath(home);
    if (!createDirectories(data) || !readyTrash({home, ""}))
      return FileStatus::failure("cannot use the trash folder " + home);
    return moveInto({home, ""}, path);
  }
  const std::optional<TrashPlace> place = topTrashFor(path, st->st_dev);
  if (!place) return FileStatus::failure("no trash can be used on the drive that holds " + path);
  return moveInto(*place, path);
}

}  // namespace

FileStatus moveToTrash(const std::string& path) {
  if (path.find('\0') != std::string::npos || !isAbsolutePath(path))
    return FileStatus::failure("not an absolute path");
  // The desktop's own tool first, which every file manager of it agrees
  // with; it reports no reason, so a refusal is tried again here, where
  // the reason is known.
  if (const std::string gio = findOnPath("gio"); !gio.empty()) {
    if (runAndWait(gio, {"trash", "--", path}, HelperStreams::dropped) == 0) return FileStatus::success();
  }
  return trashHere(path);
}
