// What changed between two versions of a place's tree, folder by folder,
// for whoever keeps something of its files (the content indexer) and would
// otherwise have to go through every file at every change. Nodes shared by
// both versions are the same and are skipped, so finding what one notice
// changed costs the folders along its path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "index/folder_node.h"

struct TreeChange {
  enum class What : std::uint8_t {
    files,        // the folder's own entries differ (added, changed or gone); folders below are the same
    subtree,      // the folder is new (or newly listed): everything below it is to be looked at
    fileGone,     // the file at `path` is no longer listed as a file
    subtreeGone,  // the folder at `path` and everything below it are no longer listed
  };
  What what;
  std::string path;
  bool operator==(const TreeChange&) const = default;
};

// Appends to `out` what differs between `before` and `after`, the versions
// of the folder at `path` (either may be null: not listed). False, with
// `out` then incomplete, once more than `limit` changes were appended.
bool diffTrees(const FolderNode* before, const FolderNode* after, const std::string& path, size_t limit,
               std::vector<TreeChange>& out);
