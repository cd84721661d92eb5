#include "platform/user_owned.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs.h"
#include "platform/os_error.h"
#include "platform/paths.h"

namespace {

bool ownStat(const struct stat& st) { return st.st_uid == geteuid(); }

FileStatus otherUsers(const std::string& path) {
  return FileStatus::failure(path + ": owned by another user");
}

}  // namespace

FileStatus makeUserFolder(const std::string& path) {
  createDirectories(parentPath(path));
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return FileStatus::failure(lastFileError("create", path));
  // A link of another user's could be turned elsewhere at any time.
  struct stat entry;
  if (lstat(path.c_str(), &entry) != 0) return FileStatus::failure(lastFileError("open", path));
  if (!ownStat(entry)) return otherUsers(path);
  // The checks and the change go through one descriptor, so that they
  // concern one folder even if the name is made to lead elsewhere meanwhile.
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FileStatus::failure(lastFileError("open", path));
  struct stat st;
  FileStatus status;
  if (fstat(fd, &st) != 0)
    status = FileStatus::failure(lastFileError("open", path));
  else if (!ownStat(st))
    status = otherUsers(path);
  else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && fchmod(fd, 0700) != 0)
    status = FileStatus::failure(lastFileError("restrict", path));
  close(fd);
  return status;
}

bool isUserOwned(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !ownStat(st)) return false;
  return !S_ISLNK(st.st_mode) || (stat(path.c_str(), &st) == 0 && ownStat(st));
}
