// Where a search reads a folder's entries from: the disk itself, or a copy
// kept in memory (the quick index), which answers exactly as the disk
// would have when it was read.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dirlist.h"
#include "platform/file_reader.h"
#include "search/content_lookup.h"

// One folder's entries in ascending byte order of their names, with what
// the listing says each is and, on request, its information.
class FolderEntries {
 public:
  virtual ~FolderEntries() = default;
  virtual size_t size() const = 0;
  virtual std::string_view name(size_t index) const = 0;
  virtual EntryKind kind(size_t index) const = 0;
  // The information of entry `index`, not following links; false when it
  // cannot be read. As DirListing::entryInfo, it may cost a system call
  // per entry where kListingCarriesInfo is false.
  virtual bool info(size_t index, FileInfo& out) const = 0;
  // Opens entry `index`, whose full path is `path`, for reading; nullopt
  // when it cannot be opened (see FileReader::open).
  virtual std::optional<FileReader> openFile(size_t index, const std::string& path) const = 0;
  // The folder itself, held open for opening its sub-folders below it (see
  // DirListing::handle); nullptr where folders are not read from the disk.
  virtual std::shared_ptr<const DirHandle> handle() const { return nullptr; }
};

class FolderSource {
 public:
  virtual ~FolderSource() = default;
  // The folder's entries, valid while this source is; nullptr when it
  // cannot be listed, and then, with `whyNot`, the reason there when the
  // folder could not be read (as DirListing::open tells it; a copy in
  // memory has none to give). Safe to call from several threads at once.
  virtual std::unique_ptr<FolderEntries> open(const std::string& folder, std::string* whyNot) const = 0;
  // The same for a sub-folder of `parent`, an open folder that one of this
  // source's listings handed out.
  virtual std::unique_ptr<FolderEntries> openBelow(const std::string& folder, const DirHandle&,
                                                   std::string* whyNot) const {
    return open(folder, whyNot);
  }
};

// Reads folders from the disk through DirListing.
const FolderSource& diskFolders();

// Folders that a search reads from the quick index instead of the disk: a
// fixed snapshot, however long the search runs.
struct IndexedFolders {
  std::shared_ptr<const FolderSource> folders;
  bool catchingUp = false;  // the index is still being reconciled with the disk
  // What the content index knows of these folders' files, a snapshot as
  // fixed as `folders`; null when there is no content index.
  std::shared_ptr<const ContentLookup> content;
};

// Chooses, for a search's roots as the walk takes them, indexed folders to
// read, or nullopt to walk the disk.
using FolderPicker = std::function<std::optional<IndexedFolders>(const std::vector<std::string>& roots)>;
