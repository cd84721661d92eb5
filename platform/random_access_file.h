// Reading any part of one file by position, for file delivery: a reply
// may want the file's end first, or several distant runs of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/dirlist.h"

class RandomAccessFile {
 public:
  // Opens the path for reading only, shared with other readers, writers
  // and deleters. Folders open too, so that a caller can tell "a folder"
  // from "nothing there"; on Linux a FIFO opens without waiting for a
  // writer. nullopt when nothing can be opened (missing, access denied,
  // empty path).
  static std::optional<RandomAccessFile> open(const std::string& path);

  RandomAccessFile(RandomAccessFile&& other) noexcept : handle_(other.handle_) { other.handle_ = kClosed; }
  RandomAccessFile& operator=(RandomAccessFile&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = other.handle_;
      other.handle_ = kClosed;
    }
    return *this;
  }
  RandomAccessFile(const RandomAccessFile&) = delete;
  RandomAccessFile& operator=(const RandomAccessFile&) = delete;
  ~RandomAccessFile() { close(); }

  // The facts of what was opened: isDir, isRegular (a disk file that may be
  // read without blocking: never a FIFO, device or console), size and
  // modifiedMs. False when the system cannot report them.
  bool info(FileInfo& out) const;

  // Reads up to `size` bytes starting at `offset` without moving any shared
  // position, so reads at different offsets need no seeking. Returns the
  // count, 0 at or past the end, -1 on an error. Call only on a regular
  // file; one thread at a time.
  std::int64_t readAt(std::int64_t offset, char* buffer, std::size_t size);

 private:
  // A file descriptor on Linux, a HANDLE on Windows, kept as an integer so
  // that this header stays free of system headers.
  static constexpr std::intptr_t kClosed = -1;
  explicit RandomAccessFile(std::intptr_t handle) : handle_(handle) {}
  void close();
  std::intptr_t handle_;
};
