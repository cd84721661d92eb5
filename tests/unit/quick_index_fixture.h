// A quick index over a scratch folder, with change notices handed over by
// the test, and the walk's answers from the index and from the disk.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "index/quick_index.h"
#include "search/walk.h"
#include "tests/unit/scratch_dir.h"

namespace quick_index_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Notices the test hands over; every folder and place can be watched
// unless named in `unwatchable`.
class HandFeed final : public ChangeFeed {
 public:
  struct Shared {
    std::mutex mu;
    std::condition_variable cond;
    std::vector<FolderChange> queued;
    std::set<std::string> unwatchable;
    std::set<std::string> watched;
    // Runs as a folder's watch begins, before the index lists it.
    std::function<void(const std::string& folder)> onWatch;
    // Runs as a place's watch begins.
    std::function<void()> onWatchPlace;
    bool woken = false;
  };

  explicit HandFeed(std::shared_ptr<Shared> shared) : s_(std::move(shared)) {}
  bool watchPlace(const std::string& root, std::string& error) override {
    std::function<void()> onWatchPlace;
    {
      std::lock_guard lock(s_->mu);
      if (s_->unwatchable.contains(root)) {
        error = "refused by the test";
        return false;
      }
      onWatchPlace = s_->onWatchPlace;
    }
    if (onWatchPlace) onWatchPlace();
    return true;
  }
  void forgetPlace(const std::string&) override {}
  WatchStart watchFolder(const std::string& folder, const DirHandle*) override {
    std::function<void(const std::string&)> onWatch;
    {
      std::lock_guard lock(s_->mu);
      if (s_->unwatchable.contains(folder)) return WatchStart::refused;
      if (!s_->watched.insert(folder).second) return WatchStart::kept;
      onWatch = s_->onWatch;
    }
    if (onWatch) onWatch(folder);
    return WatchStart::began;
  }
  std::vector<FolderChange> wait(int timeoutMs) override {
    std::unique_lock lock(s_->mu);
    s_->cond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                      [&] { return s_->woken || !s_->queued.empty(); });
    s_->woken = false;
    return std::exchange(s_->queued, {});
  }
  void wake() override {
    std::lock_guard lock(s_->mu);
    s_->woken = true;
    s_->cond.notify_all();
  }

 private:
  std::shared_ptr<Shared> s_;
};

class QuickIndexTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    root_ = dir_.string();
  }

  void file(const std::string& rel, const std::string& text = "x") {
    fs::create_directories((dir_ / rel).parent_path());
    std::ofstream(dir_ / rel) << text;
  }

  void notify(const std::string& rel, FolderChange::What what = FolderChange::What::entries) {
    std::lock_guard lock(feed_->mu);
    // A notice names its folder in the system's own separators.
    feed_->queued.push_back({rel.empty() ? root_ : (dir_ / rel).make_preferred().string(), what});
    feed_->cond.notify_all();
  }

  void waitReady(QuickIndex& index, const std::string& state = "ready") {
    for (int i = 0; i < 500; ++i) {
      const IndexStatus s = index.status();
      if (s.state == state && s.pending == 0) return;
      std::this_thread::sleep_for(10ms);
    }
    FAIL() << "the index never became ready";
  }

  // Each hit as its path, numbers and first matching line; `content`
  // rules files out as a search from the index with its content part does.
  std::set<std::string> hits(Criteria c, const FolderSource& source, const ContentLookup* content = nullptr) {
    if (c.Roots.empty()) c.Roots = {root_};
    std::vector<Result> results;
    ResultQueue queue(64);
    std::mutex mu;
    Progress progress;
    const Cancellation never;
    std::thread t([&] {
      Search({.criteria = c,
              .cancel = never,
              .limit = 100000,
              .queue = queue,
              .progress = progress,
              .progressMu = mu,
              .source = source,
              .content = content});
    });
    while (queue.popSome(results, 100, std::chrono::steady_clock::now() + 5s) !=
           ResultQueue::PopStatus::closed) {
    }
    t.join();
    std::set<std::string> out;
    for (const Result& r : results)
      out.insert(resultPath(r) + (r.IsDir ? "/" : "") + " " + std::to_string(r.Size) + " " +
                 std::to_string(r.Modified) + " " + std::to_string(r.Created) + " " + r.Line);
    return out;
  }

  // The index's answer, which must be there, and the disk's agree. While
  // its applier is busy (a loaded machine) the index may decline for a
  // moment, and the search would walk; once it answers, its answer holds
  // every change made before the call.
  void expectSameAsWalk(QuickIndex& index, const Criteria& c) {
    const std::vector<std::string> roots = normaliseRoots(c.Roots.empty() ? std::vector{root_} : c.Roots);
    auto indexed = index.foldersFor(roots);
    for (int i = 0; i < 50 && !indexed; ++i) {
      std::this_thread::sleep_for(100ms);
      indexed = index.foldersFor(roots);
    }
    ASSERT_TRUE(indexed) << "the index does not answer";
    EXPECT_EQ(hits(c, *indexed->folders), hits(c, diskFolders()));
  }

  std::shared_ptr<HandFeed::Shared> feed_ = std::make_shared<HandFeed::Shared>();
  std::string root_;
};

inline Criteria all(bool hidden = true) {
  Criteria c;
  c.Subfolders = true;
  c.Folders = true;
  c.Hidden = hidden;
  return c;
}

}  // namespace quick_index_test
