// The index's folders below a search's roots, read as a FolderSource: a
// fixed snapshot that the walk reads exactly as it reads the disk, however
// long the search runs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "index/folder_node.h"
#include "search/folder_source.h"

struct SnapshotRoot {
  std::string path;        // the root as the search spells it
  NodePtr tree;            // its place's tree, kept alive by the snapshot
  const FolderNode* node;  // the root's folder inside it
};

// The folders at and below each of `fromDisk` (file systems the index
// leaves out) are read from the disk instead.
std::shared_ptr<const FolderSource> makeIndexSnapshot(std::vector<SnapshotRoot> roots,
                                                      std::vector<std::string> fromDisk = {});

// A folder's entries as the index holds them, for a FolderSource; the
// folder lies at `folder`, where the information of a file with more
// than one name is read when asked for.
std::unique_ptr<FolderEntries> indexEntries(std::shared_ptr<const FolderContents> contents, std::string folder);

// The folder `root` in `tree`, the tree of the place at `placeRoot`, when
// the index may answer for it; nullptr when the tree does not hold it as a
// folder (outside the place, a link, a file, missing) or when it or
// anything above or below it is stale. Windows names compare ignoring case.
const FolderNode* answeringFolder(const std::string& placeRoot, const FolderNode& tree, const std::string& root);
