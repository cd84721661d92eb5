#include "platform/replace_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_ops.h"
#include "platform/os_error.h"
#include "platform/paths.h"

namespace {

FileStatus writeAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileStatus::failure(lastFileError("write", path));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  // Without this a crash soon after the rename could leave the new name
  // on an empty file.
  if (fsync(fd) != 0) return FileStatus::failure(lastFileError("write", path));
  return FileStatus::success();
}

}  // namespace

FileStatus replaceFileContent(const std::string& path, std::string_view bytes) {
  // As on Windows, nothing is made against the working folder.
  if (!isAbsolutePath(path)) return FileStatus::failure("create " + path + ": not an absolute path");
  std::string temp = path + ".XXXXXX";
  // mkostemp creates the file with mode 0600 and a name no one else holds.
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return FileStatus::failure(lastFileError("create", temp));
  FileStatus status = writeAll(fd, bytes, temp);
  if (::close(fd) != 0 && status.ok()) status = FileStatus::failure(lastFileError("close", temp));
  if (status.ok()) status = renameReplacing(temp, path);
  if (!status.ok()) ::unlink(temp.c_str());
  return status;
}
