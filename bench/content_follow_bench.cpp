// The content indexer following changes beside a large tree: the quick
// index and its content part over TREE (read, never written) and a small
// scratch folder; once both are built, a file of the scratch folder is
// rewritten CHANGES times, each change told to the index as a notice, and
// the processor time the process spent per change (reading the change in,
// the indexer's pass) and the time until the change was in the index are
// printed. `--kept 0` has the quick index keep no changes, so that every
// change has every file of every place gone through, as before the
// indexer followed only the folders that changed.
//
// usage: content_follow_bench TREE [CHANGES] [--kept N]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "index/content_indexer.h"
#include "index/quick_index.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Notices handed over by the bench; every folder can be watched.
class BenchFeed final : public ChangeFeed {
 public:
  bool watchPlace(const std::string&, std::string&) override { return true; }
  void forgetPlace(const std::string&) override {}
  WatchStart watchFolder(const std::string&, const DirHandle*) override { return WatchStart::began; }
  std::vector<FolderChange> wait(int timeoutMs) override {
    std::unique_lock lock(mu_);
    cond_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return woken_ || !queued_.empty(); });
    woken_ = false;
    return std::exchange(queued_, {});
  }
  void wake() override {
    std::lock_guard lock(mu_);
    woken_ = true;
    cond_.notify_all();
  }
  void notice(const std::string& folder) {
    std::lock_guard lock(mu_);
    queued_.push_back({folder, FolderChange::What::entries});
    cond_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cond_;
  std::vector<FolderChange> queued_;
  bool woken_ = false;
};

double processorSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

bool ready(QuickIndex& index, const ContentIndexer& content) {
  const IndexStatus trees = index.status();
  const ContentIndexStatus s = content.status();
  return trees.state == "ready" && trees.pending == 0 && s.state == "ready" && s.pending == 0;
}

void waitReady(QuickIndex& index, const ContentIndexer& content) {
  while (!ready(index, content)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  size_t kept = kKeptTreeChanges;
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--kept") {
      kept = std::strtoul(args[i + 1].c_str(), nullptr, 10);
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      break;
    }
  if (args.empty()) {
    std::fprintf(stderr, "usage: content_follow_bench TREE [CHANGES] [--kept N]\n");
    return 2;
  }
  const std::string tree = fs::absolute(args[0]).lexically_normal().string();
  const int changes = args.size() > 1 ? std::atoi(args[1].c_str()) : 20;
  const fs::path scratch = fs::temp_directory_path() / ("content-follow-bench-" + std::to_string(::getpid()));
  fs::create_directories(scratch / "place");
  fs::create_directories(scratch / "store");
  const std::string place = (scratch / "place").string();

  auto feedOwned = std::make_unique<BenchFeed>();
  BenchFeed& feed = *feedOwned;
  QuickIndex index(std::move(feedOwned), "", std::chrono::minutes(1), kept);
  index.setPlaces({tree, place});
  ContentIndexer content(index, (scratch / "store" / "index-content.bin").string());
  content.setEnabled(true);
  auto started = Clock::now();
  waitReady(index, content);
  std::printf("built: %.1f s, %lld files indexed\n", since(started),
              static_cast<long long>(content.status().files));
  content.save();
  // The indexer's own save after the build settles, out of the figures.
  std::this_thread::sleep_for(std::chrono::seconds(4));

  const ContentIndexer::PassCounts before = content.passCounts();
  const double cpu0 = processorSeconds();
  double slowest = 0, total = 0;
  for (int i = 0; i < changes; ++i) {
    std::ofstream(scratch / "place" / "changing.txt", std::ios::binary) << "change number " << i << '\n';
    started = Clock::now();
    feed.notice(place);
    // Applied first, so that the content index's readiness is of this change.
    index.foldersFor({place});
    waitReady(index, content);
    const double took = since(started);
    slowest = std::max(slowest, took);
    total += took;
    // Changes closer than the settling time of a save: no save is timed.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  const double cpu = processorSeconds() - cpu0;
  const ContentIndexer::PassCounts after = content.passCounts();
  std::printf("%d changes: %.3f s of processor time each (the whole process, with 0.3 s of waiting after each),\n"
              "  in the index %.3f s after the notice on average, %.3f s at most;\n"
              "  %lld files compared, %lld places gone through whole, %lld passes\n",
              changes, cpu / changes, total / changes, slowest,
              static_cast<long long>(after.filesCompared - before.filesCompared),
              static_cast<long long>(after.wholeWalks - before.wholeWalks),
              static_cast<long long>(after.passes - before.passes));
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return 0;
}
