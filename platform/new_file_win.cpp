#include "platform/new_file.h"

#include <algorithm>

#include "platform/os_error.h"
#include "platform/user_only_win.h"
// After windows.h.
#include <aclapi.h>

namespace {

HANDLE asHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

CreatedFile NewFile::create(const std::string& path, FileAccess access) {
  std::optional<UserOnlyDescriptor> userOnly;
  if (access == FileAccess::userOnly) {
    userOnly.emplace(false);
    if (!userOnly->valid()) return {std::nullopt, FileStatus::failure(lastFileError("open", path)), false};
  }
  const HANDLE h =
      CreateFileW(systemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  userOnly ? userOnly->attributes() : nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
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

FileStatus makeUserOnlyFolder(const std::string& path) {
  UserOnlyDescriptor userOnly(true);
  if (!userOnly.valid()) return FileStatus::failure(lastFileError("create", path));
  const std::wstring native = systemPath(path);
  if (CreateDirectoryW(native.c_str(), userOnly.attributes())) return FileStatus::success();
  if (GetLastError() != ERROR_ALREADY_EXISTS) return FileStatus::failure(lastFileError("create", path));
  const DWORD attributes = GetFileAttributesW(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FileStatus::failure(lastFileError("open", path));
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return FileStatus::failure("open " + path + ": not a real folder");
  FileSecurity security;
  if (!security.read(native)) return FileStatus::failure(lastFileError("inspect", path));
  if (!isCurrentUser(security.owner()))
    return FileStatus::failure("open " + path + ": the folder belongs to another user");
  // Set only when it differs: setting it passes it on to everything
  // inside, which in a folder holding a browser profile is a long walk.
  if (security.userAlone()) return FileStatus::success();
  // An older folder may carry what it inherited from its parent, which
  // lets administrators and the system in too.
  const DWORD code = SetNamedSecurityInfoW(const_cast<wchar_t*>(native.c_str()), SE_FILE_OBJECT,
                                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                           nullptr, nullptr, userOnly.accessList(), nullptr);
  if (code != ERROR_SUCCESS) {
    SetLastError(code);
    return FileStatus::failure(lastFileError("protect", path));
  }
  return FileStatus::success();
}
