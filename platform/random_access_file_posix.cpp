#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/open_path.h"
#include "platform/random_access_file.h"

std::optional<RandomAccessFile> RandomAccessFile::open(const std::string& path) {
  // O_NONBLOCK keeps the open itself from waiting for a FIFO's writer; info
  // then tells the caller that it is no regular file.
  const int fd = openPath(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  return RandomAccessFile(fd);
}

bool RandomAccessFile::info(FileInfo& out) const {
  struct stat st;
  if (fstat(static_cast<int>(handle_), &st) != 0) return false;
  out = FileInfo{};
  out.isDir = S_ISDIR(st.st_mode);
  out.isRegular = S_ISREG(st.st_mode);
  out.size = st.st_size;
  // Floor division, so times before 1970 round down like later ones.
  const std::int64_t ms = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  out.modifiedMs = ms;
  out.createdMs = ms;
  return true;
}

std::int64_t RandomAccessFile::readAt(std::int64_t offset, char* buffer, std::size_t size) {
  while (true) {
    const ssize_t n = ::pread(static_cast<int>(handle_), buffer, size, static_cast<off_t>(offset));
    if (n >= 0) return n;
    if (errno != EINTR) return -1;
  }
}

void RandomAccessFile::close() {
  if (handle_ != kClosed) ::close(static_cast<int>(handle_));
  handle_ = kClosed;
}
