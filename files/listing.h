// The folder picker's rules for one folder: which entries it offers, in
// what order, and the cleaned path it reports with its parent.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dirlist.h"
#include "platform/paths.h"

// The information of entries[index], as DirListing::entryInfo gives it;
// false when it cannot be read.
using EntryInfoLookup = std::function<bool(size_t index, FileInfo& out)>;

// The names of the folders to offer: real folders only (no links to
// folders, no files), not hidden (a name beginning with "." or, where the
// system has one, the hidden or system attribute), sorted by their
// lower-cased form compared byte by byte, equal forms in listing order.
// A folder whose information cannot be read is offered; an entry of
// unknown kind is offered only when its information shows a folder.
std::vector<std::string> pickerFolders(const std::vector<DirEntry>& entries, const EntryInfoLookup& info);

struct FolderView {
  std::string path;    // the requested path, cleaned
  std::string parent;  // the cleaned path without its last element; "" at a root
};

FolderView folderView(std::string_view requested, PathStyle style = kNativePathStyle);
