// One search over the file system: eight walker threads take folders from
// a shared last-in-first-out work list, test every entry and offer each hit
// to the caller's bounded queue.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "core/cancel.h"
#include "search/records.h"
#include "search/result_queue.h"

struct WalkOutcome {
  bool limitReached = false;           // a hit beyond the limit was offered
  std::optional<std::string> error;    // the matcher could not be built
};

// Walks the roots of the criteria until done, cancelled or past `limit`
// hits, and blocks until every walker has ended. At most `limit` hits reach
// the queue; the queue is closed on every way out. The progress record is
// written only under `progressMu`. Safe to run several at once.
WalkOutcome Search(const Cancellation& search, std::int64_t limit, ResultQueue& queue,
                   Progress& progress, std::mutex& progressMu, const Criteria& criteria);
