// How a search from the command line answers from the quick index that a
// running program keeps: it asks that program, over a channel only this
// user can open, to bring the saved index up to date for its roots, then
// reads the saved file itself. Without a running program the saved file
// may be older than the disk, and the search walks.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "index/quick_index.h"
#include "platform/local_channel.h"
#include "search/folder_source.h"

// Answers those requests for `index` for as long as the returned server
// lives; nullptr when the channel cannot be opened (command-line searches
// then walk).
std::unique_ptr<LocalChannelServer> serveSavedIndex(QuickIndex& index);

// Folders for a search over `roots` (as normaliseRoots gives them), read
// from the saved index when the running program has made it current for
// them; nullopt to walk the disk.
std::optional<IndexedFolders> savedIndexFor(const std::vector<std::string>& roots);
