#include "platform/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/open_path.h"

std::optional<FileReader> FileReader::open(const std::string& path) {
  // O_NONBLOCK keeps the open itself from waiting for a FIFO's writer; on a
  // regular file it changes nothing. Links are followed because the walk
  // never hands one over and other callers may name a file through one;
  // the fstat below judges what was actually opened.
  const int fd = openPath(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  FileReader reader(fd);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return reader;
}

std::int64_t FileReader::read(char* buffer, std::size_t size) {
  while (true) {
    const ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
    if (n >= 0) return n;
    if (errno != EINTR) return -1;
  }
}

void FileReader::close() {
  if (handle_ != kClosed) ::close(static_cast<int>(handle_));
  handle_ = kClosed;
}
