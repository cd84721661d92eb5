/*
 * Looks paths up by their attributes and creates folders from the top down, recursing through
 * parentPath until a parent exists.
 */
#include "platform/fs.h"

#include "platform/paths.h"
#include "platform/win.h"

bool pathExists(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return GetFileAttributesExW(systemPath(path).c_str(), GetFileExInfoStandard, &data) != 0;
}

bool createDirectories(const std::string& path) {
  const std::wstring wpath = systemPath(path);
  DWORD attrs = GetFileAttributesW(wpath.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES) return (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const std::string parent = parentPath(path);
  // A parent equal to the path itself, or ".", leaves nothing further up to create, so the climb
  // ends there.
  if (parent != path && parent != "." && !pathExists(parent) && !createDirectories(parent)) return false;
  if (CreateDirectoryW(wpath.c_str(), nullptr)) return true;
  return GetLastError() == ERROR_ALREADY_EXISTS;
}
