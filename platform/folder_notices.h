// Turning the system's change notices into the folders FolderWatch reports:
// the set that keeps one report per folder, and the reading of the records
// that Windows writes for a watched tree. Pure functions, so every rule is
// checked on any machine.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folder_watch.h"
#include "platform/paths.h"

// The folders reported during one wait, each once: `everything` wins over
// `entries`, and a folder below one reported `everything` is left out of
// what take() returns.
class FolderChangeSet {
 public:
  explicit FolderChangeSet(PathStyle style = kNativePathStyle) : style_(style) {}

  void add(const std::string& folder, FolderChange::What what);
  bool empty() const { return changes_.empty(); }
  // The changes in the order of their folders' paths; leaves the set empty.
  std::vector<FolderChange> take();

 private:
  bool belowEverything(const std::string& folder) const;

  PathStyle style_;
  std::map<std::string, FolderChange::What> changes_;
};

// Adds the folders that one buffer of FILE_NOTIFY_INFORMATION records names,
// as ReadDirectoryChangesW filled it for the tree at `place` (`buffer` is
// the part the completion reported). Each record names an entry relative to
// the place; the folder holding that entry is reported as `entries`, but
// for a modified entry (its attributes, security, times or size), which is
// reported itself: it may be a folder whose security now lets more or less
// of it be read, and the records do not tell a folder from a file. An
// empty buffer means the system lost notices, and a
// malformed one cannot be trusted: either reports the place `everything`.
// Nothing outside the buffer is ever read. Paths follow Windows rules on
// every system.
void addDirectoryNotices(const std::string& place, std::span<const std::uint8_t> buffer,
                         FolderChangeSet& changes);
