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
#include "search/content_lookup.h"
#include "search/folder_source.h"
#include "search/records.h"
#include "search/result_queue.h"

struct WalkOutcome {
  bool limitReached = false;           // a hit beyond the limit was offered
  std::optional<std::string> error;    // the matcher could not be built
  std::optional<size_t> errorAt = {};  // where the request's query is at fault, in code points
  bool contentNarrowed = false;        // the content index spared reading the files it ruled out
};

// What each hit carries: everything, or only its name, folder and
// whether it is a folder (size and times 0 for files). Only the path
// spares reading each file's information where the listing does not carry
// it (Linux) and the criteria do not test it.
enum class HitDetail { full, pathOnly };

// Told of each folder that could not be read, with the system's reason,
// from any walker thread; the walk goes on without it.
using UnreadableFolderSink = std::function<void(const std::string& folder, const std::string& reason)>;

// One search as the walk is asked for it; everything it refers to must
// outlive the call.
struct SearchRequest {
  const Criteria& criteria;
  const Cancellation& cancel;  // the walk ends soon after it fires
  std::int64_t limit;          // hits beyond it end the walk
  ResultQueue& queue;          // where the hits go
  Progress& progress;          // written only under progressMu
  std::mutex& progressMu;
  const FolderSource& source = diskFolders();  // where folders are read from
  HitDetail detail = HitDetail::full;
  UnreadableFolderSink unreadable = {};  // told of each folder that cannot be read
  // The content index of the source's folders, if any: a file or document
  // it rules out for the needle is not read.
  const ContentLookup* content = nullptr;
};

// Walks the roots of the criteria until done, cancelled or past the limit,
// and blocks until every walker has ended. At most `limit` hits reach the
// queue; the queue is closed on every way out. A folder that cannot be
// read (gone, refused) is skipped with what lies below it, and told to
// the request's sink with the system's reason; an entry whose information
// cannot be read is skipped too; the walk goes on. Folders are read from
// the source; files whose content is searched are read from the disk,
// unless the content index proves, for the size and time listed, that
// they cannot hold the text. Safe to run several at once.
WalkOutcome Search(const SearchRequest& request);

// The roots as the walk takes them: trimmed, cleaned, a bare drive turned
// into its root, each folder once (the first spelling wins; on Windows two
// spellings that differ only in case are one folder).
std::vector<std::string> normaliseRoots(const std::vector<std::string>& roots);
