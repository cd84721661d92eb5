#include "platform/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"

CreatedFile NewFile::create(const std::string& path, FileAccess access) {
  const mode_t mode = access == FileAccess::userOnly ? 0600 : 0666;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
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

FileStatus makeUserOnlyFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return FileStatus::failure(lastFileError("create", path));
  // What is checked and changed is what was opened, so a link put in the
  // folder's place in between changes nothing. A link of the user's own (a
  // configuration folder kept elsewhere, as dotfile managers do) is
  // followed; one that another user made is not.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat link {};
  const bool isLink = fd < 0 && (errno == ELOOP || errno == ENOTDIR) && ::lstat(path.c_str(), &link) == 0 &&
                      S_ISLNK(link.st_mode);
  if (isLink) {
    if (link.st_uid != ::geteuid())
      return FileStatus::failure("open " + path + ": the link belongs to another user");
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) return FileStatus::failure(lastFileError("open", path));
  struct stat st {};
  FileStatus status = FileStatus::success();
  if (::fstat(fd, &st) != 0) {
    status = FileStatus::failure(lastFileError("inspect", path));
  } else if (st.st_uid != ::geteuid()) {
    status = FileStatus::failure("open " + path + ": the folder belongs to another user");
  } else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
    status = FileStatus::failure(lastFileError("protect", path));
  }
  ::close(fd);
  return status;
}
