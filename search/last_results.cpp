#include "search/last_results.h"

#include <mutex>

namespace {

std::mutex lastMu;  // guards the two below
std::uint64_t newestSearch = 0;
std::vector<Result> lastResults;

}  // namespace

std::uint64_t beginLastResults() {
  std::vector<Result> dropped;  // freed after the lock is let go
  std::lock_guard lock(lastMu);
  dropped.swap(lastResults);
  return ++newestSearch;
}

void keepLastResults(std::uint64_t search, std::vector<Result> hits) {
  std::lock_guard lock(lastMu);
  if (search == newestSearch) lastResults.swap(hits);
}

std::vector<Result> lastResultsSnapshot() {
  std::lock_guard lock(lastMu);
  return lastResults;
}
