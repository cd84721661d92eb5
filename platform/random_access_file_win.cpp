#include <algorithm>

#include "platform/random_access_file.h"
#include "platform/win.h"

namespace {

// FILETIME counts 100 ns from 1601-01-01; this many lie before 1970-01-01.
constexpr std::int64_t kUnixEpochTicks = 116444736000000000LL;
constexpr std::int64_t kTicksPerMs = 10000;

std::int64_t toUnixMs(const FILETIME& t) {
  const auto ticks =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  const std::int64_t since = ticks - kUnixEpochTicks;
  // Floor division, so times before 1970 round down like later ones.
  return since >= 0 ? since / kTicksPerMs : -((-since + kTicksPerMs - 1) / kTicksPerMs);
}

}  // namespace

std::optional<RandomAccessFile> RandomAccessFile::open(const std::string& path) {
  const std::wstring wide = systemPath(path);
  if (wide.empty()) return std::nullopt;
  // Full sharing lets files that other programs hold open for writing (a
  // document in its editor, a recording in progress) still be delivered.
  // Backup semantics is what lets a folder open, so that it can be told
  // apart from a missing path.
  const HANDLE h =
      CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  return RandomAccessFile(reinterpret_cast<std::intptr_t>(h));
}

bool RandomAccessFile::info(FileInfo& out) const {
  const HANDLE h = reinterpret_cast<HANDLE>(handle_);
  out = FileInfo{};
  // A reserved name such as CON, or a pipe, opens without error but is no
  // file on a disk; reading it could block.
  if (GetFileType(h) != FILE_TYPE_DISK) return true;
  BY_HANDLE_FILE_INFORMATION data;
  if (!GetFileInformationByHandle(h, &data)) return false;
  out.isDir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  out.isRegular = !out.isDir;
  out.size =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  out.modifiedMs = toUnixMs(data.ftLastWriteTime);
  out.createdMs = toUnixMs(data.ftCreationTime);
  return true;
}

std::int64_t RandomAccessFile::readAt(std::int64_t offset, char* buffer, std::size_t size) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 0x40000000));
  DWORD got = 0;
  if (ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, want, &got, &at)) return got;
  // A synchronous read that starts past the end reports it as an error.
  return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

void RandomAccessFile::close() {
  if (handle_ != kClosed) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kClosed;
}
