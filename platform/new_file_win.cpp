/*
 * Creates, writes, closes and removes files with Win32 calls. Failures become text through
 * lastFileError, which reads GetLastError and so must come before other calls that could replace
 * it.
 */
#include "platform/new_file.h"

#include <algorithm>

#include "platform/os_error.h"
#include "platform/win.h"

namespace {

HANDLE asHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

CreatedFile NewFile::create(const std::string& path) {
  // CREATE_NEW fails when the path is taken. Leaving out FILE_SHARE_DELETE stops others from
  // deleting or renaming the file while it is open.
  const HANDLE h =
      CreateFileW(systemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Saved before the message is built, which may replace the error.
    const DWORD code = GetLastError();
    FileStatus status = FileStatus::failure(lastFileError("open", path));
    return {std::nullopt, std::move(status), code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS};
  }
  return {NewFile(reinterpret_cast<std::intptr_t>(h), path), FileStatus::success(), false};
}

NewFile::~NewFile() {
  if (handle_ != kClosed) CloseHandle(asHandle(handle_));
}

FileStatus NewFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile counts in a DWORD, so a piece is at most 1 GiB; 3 GiB take at least three calls.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(asHandle(handle_), bytes.data(), chunk, &written, nullptr)) {
      return FileStatus::failure(lastFileError("write", path_));
    }
    // A disk file that takes nothing without failing is full; without
    // this the loop would never end.
    if (written == 0) {
      // The call succeeded and left no error of its own for lastFileError to describe.
      SetLastError(ERROR_DISK_FULL);
      return FileStatus::failure(lastFileError("write", path_));
    }
    bytes.remove_prefix(written);
  }
  return FileStatus::success();
}

FileStatus NewFile::close() {
  if (handle_ == kClosed) return FileStatus::success();
  const HANDLE h = asHandle(handle_);
  // Cleared first, so neither a second close() nor the destructor closes it again.
  handle_ = kClosed;
  if (!CloseHandle(h)) return FileStatus::failure(lastFileError("close", path_));
  return FileStatus::success();
}

FileStatus removeFile(const std::string& path) {
  if (!DeleteFileW(systemPath(path).c_str())) return FileStatus::failure(lastFileError("remove", path));
  return FileStatus::success();
}
