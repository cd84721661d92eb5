#include "search/last_results.h"

#include <mutex>

namespace {

std::mutex lastMu;  // guards the two below
std::uint64_t newestSearch = 0;
std::vector<Result> lastResults;

}  // namespace

std::uint64_t beginLastResults(std::vector<Result>* dropped) {
  std::vector<Result> taken;  // freed after the lock is let go, unless the caller takes them
  std::lock_guard lock(lastMu);
  taken.swap(lastResults);
  if (dropped) dropped->swap(taken);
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
