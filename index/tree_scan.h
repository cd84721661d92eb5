// Reading a folder tree from the disk into index nodes, several folders at
// once, reusing what an earlier copy of the tree still has right.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/cancel.h"
#include "index/folder_node.h"
#include "platform/folder_watch.h"

struct ScanOptions {
  int threads = 8;
  // Re-list every folder below. Otherwise a sub-folder whose own
  // information is unchanged keeps its old node with everything below it
  // (what a change notice for its parent asks for).
  bool deep = true;
  // Listed again even when its own information looks unchanged: the
  // folder a notice named, whose record in its parent is refreshed too.
  std::string alwaysList;
  bool lowPriority = false;
  // Folders never entered (file systems mounted there that the index
  // leaves out), sorted; the scan of such a folder itself gives nullptr.
  std::vector<std::string> leaveOut;
  // Called for each folder before it is listed, once it is open (with its
  // handle, nullptr on Windows), from any scanning thread (so it must be
  // thread-safe). Refused marks the folder stale (it could not be watched,
  // so its copy cannot be trusted for long); began has its own record in
  // its parent read again after the listing.
  std::function<WatchStart(const std::string& folder, const DirHandle* opened)> beforeListing;
  const Cancellation* cancel = nullptr;  // a cancelled scan gives nullptr
};

// A new node for the folder at `path`, called `name` in its parent, with
// every folder below it that can be listed. `old` is the earlier copy
// (nullptr when there is none); a stale old node is never reused. nullptr
// when `path` cannot be listed or the scan was cancelled. Blocks until
// done.
NodePtr scanTree(const std::string& path, const std::string& name, const FolderNode* old,
                 const ScanOptions& options);
