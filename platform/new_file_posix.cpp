/*
 * Creates, writes, closes and removes files with POSIX calls. Failures become text through
 * lastFileError, which reads errno and so directly follows the failed call.
 */
#include "platform/new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"

CreatedFile NewFile::create(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    // Taken first, because building the message may change errno.
    const bool exists = errno == EEXIST;
    return {std::nullopt, FileStatus::failure(lastFileError("open", path)), exists};
  }
  return {NewFile(fd, path), FileStatus::success(), false};
}

NewFile::~NewFile() {
  if (handle_ != kClosed) ::close(static_cast<int>(handle_));
}

FileStatus NewFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
    if (n < 0) {
      // A signal came before any byte was written, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return FileStatus::failure(lastFileError("write", path_));
    }
    // After a short write of 4 bytes out of 10, the loop goes on with the last 6.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return FileStatus::success();
}

FileStatus NewFile::close() {
  if (handle_ == kClosed) return FileStatus::success();
  const int fd = static_cast<int>(handle_);
  // Cleared first, so the destructor cannot close a number reused since.
  handle_ = kClosed;
  // The descriptor is gone even when close fails, so it is never retried.
  if (::close(fd) != 0) return FileStatus::failure(lastFileError("close", path_));
  return FileStatus::success();
}

FileStatus removeFile(const std::string& path) {
  if (unlink(path.c_str()) != 0) return FileStatus::failure(lastFileError("remove", path));
  return FileStatus::success();
}
