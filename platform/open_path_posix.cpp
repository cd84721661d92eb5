#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>

#include "platform/open_path.h"
#include "platform/paths.h"

namespace {

// Closes the descriptor and leaves errno as the caller's failure set it.
void closeKeepingErrno(int fd) {
  const int saved = errno;
  close(fd);
  errno = saved;
}

}  // namespace

int openPath(const std::string& path, int flags) {
  if (!isAbsolutePath(path, PathStyle::posix)) {
    errno = EINVAL;
    return -1;
  }
  flags |= O_CLOEXEC;
  if (path.size() < PATH_MAX) return open(path.c_str(), flags);

  int dir = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  size_t pos = 1;
  while (path.size() - pos >= PATH_MAX) {
    // The longest stretch of whole names that one call still takes.
    const size_t cut = path.rfind('/', pos + PATH_MAX - 1);
    if (cut == std::string::npos || cut <= pos) {
      close(dir);
      errno = ENAMETOOLONG;
      return -1;
    }
    const int next = openat(dir, path.substr(pos, cut - pos).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    closeKeepingErrno(dir);
    if (next < 0) return -1;
    dir = next;
    pos = cut + 1;
  }
  const int fd = openat(dir, path.c_str() + pos, flags);
  closeKeepingErrno(dir);
  return fd;
}
