// The file through which a fuzz target hands its input to a reader of files,
// as a search reads one from the disk: one per extension and fuzzing
// process, in TMPDIR, rewritten for every input and removed at exit.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

// The path of this process's file ending in `extension` (".pdf").
inline const std::string& inputFile(const std::string& extension) {
  static std::map<std::string, std::string> paths;
  static const bool removedAtExit = std::atexit([] {
    for (const auto& [ext, made] : paths) std::remove(made.c_str());
  }) == 0;
  (void)removedAtExit;
  std::string& path = paths[extension];
  if (path.empty()) {
    const char* dir = std::getenv("TMPDIR");
    path = std::string(dir && *dir ? dir : "/tmp") + "/sk-fuzz-XXXXXX" + extension;
    const int fd = mkstemps(path.data(), static_cast<int>(extension.size()));
    if (fd < 0) std::abort();
    close(fd);
  }
  return path;
}

// Writes the input into the file at `path`, replacing what it held.
inline void writeInput(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
}
