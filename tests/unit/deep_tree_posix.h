// A folder chain deeper than the longest path one system call takes
// (PATH_MAX), built and removed through descriptors, since neither the
// shell nor std::filesystem can reach its bottom.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

// Nests folders of 200-byte names under `root` until the innermost path is
// longer than PATH_MAX, writes `files` (name, content) into it and returns
// that innermost path; empty when the system refused a step.
inline std::string buildDeepTree(const std::string& root,
                                 const std::vector<std::pair<std::string, std::string>>& files) {
  const std::string name(200, 'd');
  std::string path = root;
  int dir = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (dir >= 0 && path.size() <= PATH_MAX) {
    const int next =
        mkdirat(dir, name.c_str(), 0755) == 0 ? openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY) : -1;
    close(dir);
    dir = next;
    path += "/" + name;
  }
  if (dir < 0) return {};
  for (const auto& [file, content] : files) {
    const int fd = openat(dir, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written =
        fd >= 0 && write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    if (fd >= 0) close(fd);
    if (!written) path.clear();
  }
  close(dir);
  return path;
}

// Removes everything inside the folder open as `dir`, however deep, and
// closes `dir`.
inline void removeInside(int dir) {
  DIR* listing = fdopendir(dir);
  if (!listing) {
    close(dir);
    return;
  }
  std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
  while (const dirent* e = readdir(listing)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") entries.emplace_back(name, e->d_type == DT_DIR);
  }
  for (const auto& [name, isDir] : entries) {
    if (isDir) {
      const int inner = openat(dirfd(listing), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (inner >= 0) removeInside(inner);
    }
    unlinkat(dirfd(listing), name.c_str(), isDir ? AT_REMOVEDIR : 0);
  }
  closedir(listing);
}

// Removes the folder chain that buildDeepTree left under root.
inline void removeDeepTree(const std::string& root) {
  const int dir = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) removeInside(dir);
}
