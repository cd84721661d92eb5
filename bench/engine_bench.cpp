// The search engine alone, without the server: runs one search (and the
// duplicate finder when asked for) and prints what the "done" event would
// carry, so that its time can be set beside the API's.
//
//   engine_bench CRITERIA        (the JSON text of a search request, or @FILE)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/cancel.h"
#include "search/duplicates.h"
#include "search/records.h"
#include "search/result_queue.h"
#include "search/walk.h"

namespace {

// The same bounds as a search through the API, so both sides do equal work.
constexpr std::int64_t kLimit = 300000;
constexpr std::int64_t kDuplicatesLimit = 2000000;
constexpr size_t kQueueCapacity = 2048;

std::string readArgument(const std::string& arg) {
  if (arg.empty() || arg[0] != '@') return arg;
  std::ifstream in(arg.substr(1), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: engine_bench CRITERIA|@FILE\n");
    return 2;
  }
  std::optional<Criteria> criteria = decodeCriteria(readArgument(argv[1]));
  if (!criteria) {
    std::fprintf(stderr, "bad query\n");
    return 2;
  }
  if (criteria->Duplicates) criteria->Folders = false;

  const auto start = std::chrono::steady_clock::now();
  const Cancellation search;
  Progress progress;
  std::mutex progressMu;
  ResultQueue queue(kQueueCapacity);
  WalkOutcome outcome;
  // Search blocks until the walk ends while the bounded queue needs a
  // reader, so the walk runs beside this thread, which drains the queue as
  // the stream's thread would.
  std::thread walk([&] {
    outcome = Search(search, criteria->Duplicates ? kDuplicatesLimit : kLimit, queue, progress, progressMu, *criteria);
  });
  std::vector<Result> hits;
  while (queue.popSome(hits, kQueueCapacity, std::chrono::steady_clock::now() + std::chrono::seconds(1)) !=
         ResultQueue::PopStatus::closed) {
  }
  walk.join();
  if (outcome.error) {
    std::fprintf(stderr, "search error: %s\n", outcome.error->c_str());
    return 1;
  }
  if (criteria->Duplicates) hits = FindDuplicates(search, hits, progress, progressMu);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);

  std::lock_guard lock(progressMu);
  std::printf("{\"count\":%zu,\"limit\":%s,\"ms\":%lld,\"scanned\":%lld}\n", hits.size(),
              outcome.limitReached ? "true" : "false", static_cast<long long>(ms.count()),
              static_cast<long long>(progress.Scanned));
  return 0;
}
