// One search over the file system: eight walker threads take folders from
// a shared last-in-first-out work list, test every entry and offer each hit
// to the caller's bounded queue.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/cancel.h"
#include "search/folder_source.h"
#include "search/records.h"
#include "search/result_queue.h"

struct WalkOutcome {
  bool limitReached = false;           // a hit beyond the limit was offered
  std::optional<std::string> error;    // the matcher could not be built
};

// Walks the roots of the criteria until done, cancelled or past `limit`
// hits, and blocks until every walker has ended. At most `limit` hits reach
// the queue; the queue is closed on every way out. The progress record is
// written only under `progressMu`. Folders are read from `source`; files
// whose content is searched are read from the disk. Safe to run several
// at once.
// What each hit carries: everything, or only its name, folder and
// whether it is a folder (size and times 0 for files). Only the path
// spares reading each file's information where the listing does not carry
// it (Linux) and the criteria do not test it.
enum class HitDetail { full, pathOnly };

// Told of each folder that could not be read, with the system's reason,
// from any walker thread; the walk goes on without it.
using UnreadableFolderSink = std::function<void(const std::string& folder, const std::string& reason)>;

WalkOutcome Search(const Cancellation& search, std::int64_t limit, ResultQueue& queue, Progress& progress,
                   std::mutex& progressMu, const Criteria& criteria,
                   const FolderSource& source = diskFolders(), HitDetail detail = HitDetail::full,
                   const UnreadableFolderSink& unreadable = {});

// The roots as the walk takes them: trimmed, cleaned, a bare drive turned
// into its root, each folder once (the first spelling wins; on Windows two
// spellings that differ only in case are one folder).
std::vector<std::string> normaliseRoots(const std::vector<std::string>& roots);
