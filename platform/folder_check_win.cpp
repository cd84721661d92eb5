/*
 * Judges a path by the handle it opens, and repeats a search to learn why a listing failed.
 */
#include "platform/folder_check.h"
#include "platform/os_error.h"
#include "platform/win.h"

bool isFolder(const std::string& path) {
  // Attributes read by name describe a link itself; opening the path
  // follows links and junctions to what they stand for.
  const FileHandle file(CreateFileW(systemPath(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  // A failed query counts as no folder, like a failed open.
  return GetFileInformationByHandle(file.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string folderListError(const std::string& path) {
  const std::wstring folder = systemPath(path);
  // An empty name never reaches the search, so the error code for lastFileError is set by hand.
  if (folder.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return lastFileError("open", path);
  }
  const std::wstring pattern = searchPattern(folder);
  WIN32_FIND_DATAW data;
  const FindHandle find(
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
  if (find.get() == INVALID_HANDLE_VALUE) return lastFileError("open", path);
  // The search succeeded this time, leaving no system error to quote.
  return "open " + path + ": the folder cannot be listed";
}
