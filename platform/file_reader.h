// Reading a file's bytes from start to end, for content search and
// hashing: only things that behave like files on a disk are opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class DirListing;

class FileReader {
 public:
  // Opens the file for reading only, shared with other readers, writers and
  // deleters, with the system told that it is read sequentially. nullopt
  // when it cannot be opened or is not a regular file: on Linux a FIFO,
  // device or socket is refused (it could block the reading thread), on
  // Windows anything that is not a disk file (a device name such as CON, a
  // pipe) and folders. A symbolic link is followed on Linux; its target
  // must be a regular file.
  static std::optional<FileReader> open(const std::string& path);

  FileReader(FileReader&& other) noexcept : handle_(other.handle_) { other.handle_ = kClosed; }
  FileReader& operator=(FileReader&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = other.handle_;
      other.handle_ = kClosed;
    }
    return *this;
  }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader() { close(); }

  // Reads the next bytes, at most `size`, with one read from the system, so
  // a read delivers fewer only at the end of the file. Returns the count
  // (> 0), 0 at the end of the file, or -1 on an error. One thread at a
  // time per reader.
  std::int64_t read(char* buffer, std::size_t size);
  // Moves to `offset` bytes from the start, where the next read begins;
  // false when the system refuses. Several readers of one file read its
  // parts at once this way.
  bool seek(std::int64_t offset);

 private:
  // A file descriptor on Linux, a HANDLE on Windows, kept as an integer so
  // that this header stays free of system headers.
  static constexpr std::intptr_t kClosed = -1;
  explicit FileReader(std::intptr_t handle) : handle_(handle) {}
  // Takes over a handle just opened for reading (kClosed when the open
  // failed) and checks and prepares it as open() promises.
  static std::optional<FileReader> adopt(std::intptr_t handle);
  friend class DirListing;  // opens its entries relative to the folder
  void close();
  std::intptr_t handle_;
};
