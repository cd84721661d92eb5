/*
 * Asks stat about the folder, and a second open for the reason a listing failed.
 */
#include "platform/folder_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/open_path.h"
#include "platform/os_error.h"

bool isFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string folderListError(const std::string& path) {
  // O_DIRECTORY makes a plain file fail here too, with ENOTDIR.
  const int fd = openPath(path, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return lastFileError("open", path);
  close(fd);
  return "open " + path + ": the folder cannot be listed";
}
