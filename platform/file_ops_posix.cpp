/*
 * Renames and permission changes report a failed system call as a FileStatus naming the step,
 * while tree removal discards its error.
 */
#include "platform/file_ops.h"

#include <sys/stat.h>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/os_error.h"

FileStatus renameReplacing(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return FileStatus::failure(lastFileError("rename", from));
  return FileStatus::success();
}

void removeTree(const std::string& path) {
  std::error_code ignored;
  // The error_code overload reports failures there instead of throwing a filesystem error.
  std::filesystem::remove_all(path, ignored);
}

FileStatus allowRunning(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return FileStatus::failure(lastFileError("stat", path));
  // Mode 0640 gives 0440 here, which adds 0110 below and ends as 0750.
  const mode_t readable = st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
  // Each read bit shifted down by two is the matching execute bit.
  if (chmod(path.c_str(), (st.st_mode & 07777) | (readable >> 2)) != 0)
    return FileStatus::failure(lastFileError("chmod", path));
  return FileStatus::success();
}
