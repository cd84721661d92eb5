#include "platform/file_ops.h"

#include "platform/dirlist.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "platform/win.h"

FileStatus renameReplacing(const std::string& from, const std::string& to) {
  if (!MoveFileExW(systemPath(from).c_str(), systemPath(to).c_str(), MOVEFILE_REPLACE_EXISTING))
    return FileStatus::failure(lastFileError("rename", from));
  return FileStatus::success();
}

namespace {

// A file, or a link of either kind (a junction or a folder link goes with
// RemoveDirectoryW, which removes the link and never what it points to).
void removeEntry(const std::wstring& path) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(path.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY);
  if (!DeleteFileW(path.c_str())) RemoveDirectoryW(path.c_str());
}

}  // namespace

// The standard library's remove_all follows junctions on this system, so
// the tree is taken apart by hand.
void removeTree(const std::string& path) {
  const std::wstring wide = systemPath(path);
  const DWORD attrs = GetFileAttributesW(wide.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return;
  if (!(attrs & FILE_ATTRIBUTE_DIRECTORY) || (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
    removeEntry(wide);
    return;
  }
  if (const std::unique_ptr<DirListing> listing = DirListing::open(path)) {
    for (const DirEntry& entry : listing->entries()) {
      const std::string inside = joinPath({path, entry.name});
      if (entry.kind == EntryKind::dir)
        removeTree(inside);
      else
        removeEntry(systemPath(inside));
    }
  }
  RemoveDirectoryW(wide.c_str());
}

FileStatus allowRunning(const std::string&) { return FileStatus::success(); }
