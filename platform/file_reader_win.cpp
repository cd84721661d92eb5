#include "platform/file_reader.h"

#include <algorithm>

#include "platform/win.h"

std::optional<FileReader> FileReader::open(const std::string& path) {
  // Sharing everything lets files that other programs hold open for
  // writing, or are about to delete, still be read.
  const HANDLE h = CreateFileW(systemPath(path).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  return adopt(h == INVALID_HANDLE_VALUE ? kClosed : reinterpret_cast<std::intptr_t>(h));
}

std::optional<FileReader> FileReader::adopt(std::intptr_t handle) {
  if (handle == kClosed) return std::nullopt;
  FileReader reader(handle);
  // A reserved name such as CON or a pipe opens without error but is no
  // file on a disk; reading it could block.
  if (GetFileType(reinterpret_cast<HANDLE>(handle)) != FILE_TYPE_DISK) return std::nullopt;
  return reader;
}

std::int64_t FileReader::read(char* buffer, std::size_t size) {
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 0x40000000));
  DWORD got = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, want, &got, nullptr)) return -1;
  return got;
}

bool FileReader::seek(std::int64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = offset;
  return SetFilePointerEx(reinterpret_cast<HANDLE>(handle_), to, nullptr, FILE_BEGIN) != 0;
}

void FileReader::close() {
  if (handle_ != kClosed) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kClosed;
}
