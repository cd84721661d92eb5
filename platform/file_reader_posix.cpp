#include "platform/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/open_path.h"

namespace {

// A file that a few reads take whole gains nothing from the advice below,
// which costs a system call of its own.
constexpr off_t kAdviseFrom = 1024 * 1024;

}  // namespace

std::optional<FileReader> FileReader::open(const std::string& path) {
  // O_NONBLOCK keeps the open itself from waiting for a FIFO's writer; on a
  // regular file it changes nothing. Links are followed because the walk
  // never hands one over and other callers may name a file through one;
  // adopt judges what was actually opened.
  const int fd = openPath(path, O_RDONLY | O_NONBLOCK);
  return adopt(fd < 0 ? kClosed : fd);
}

std::optional<FileReader> FileReader::adopt(std::intptr_t handle) {
  if (handle == kClosed) return std::nullopt;
  FileReader reader(handle);
  const int fd = static_cast<int>(handle);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (st.st_size >= kAdviseFrom) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return reader;
}

std::int64_t FileReader::read(char* buffer, std::size_t size) {
  while (true) {
    const ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
    if (n >= 0) return n;
    if (errno != EINTR) return -1;
  }
}

bool FileReader::seek(std::int64_t offset) {
  return ::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) == offset;
}

void FileReader::close() {
  if (handle_ != kClosed) ::close(static_cast<int>(handle_));
  handle_ = kClosed;
}
