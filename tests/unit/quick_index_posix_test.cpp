// The quick index against the walk of the disk, with change notices handed
// over by the test. Linux only: the fixtures use links and dot names.
#include <gtest/gtest.h>
#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "index/quick_index.h"
#include "index/tree_scan.h"
#include "search/walk.h"
#include "tests/unit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Notices the test hands over; every folder can be watched unless named
// in `unwatchable`.
class HandFeed final : public ChangeFeed {
 public:
  struct Shared {
    std::mutex mu;
    std::condition_variable cond;
    std::vector<FolderChange> queued;
    std::set<std::string> unwatchable;
    bool woken = false;
  };

  explicit HandFeed(std::shared_ptr<Shared> shared) : s_(std::move(shared)) {}
  bool watchPlace(const std::string&, std::string&) override { return true; }
  void forgetPlace(const std::string&) override {}
  bool watchFolder(const std::string& folder) override {
    std::lock_guard lock(s_->mu);
    return !s_->unwatchable.contains(folder);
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
    feed_->queued.push_back({rel.empty() ? root_ : (dir_ / rel).string(), what});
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

  std::set<std::string> hits(Criteria c, const FolderSource& source) {
    if (c.Roots.empty()) c.Roots = {root_};
    std::vector<Result> results;
    ResultQueue queue(64);
    std::mutex mu;
    Progress progress;
    std::thread t([&] { Search(Cancellation(), 100000, queue, progress, mu, c, source); });
    while (queue.popSome(results, 100, std::chrono::steady_clock::now() + 5s) !=
           ResultQueue::PopStatus::closed) {
    }
    t.join();
    std::set<std::string> out;
    for (const Result& r : results)
      out.insert(resultPath(r) + (r.IsDir ? "/" : "") + " " + std::to_string(r.Size) + " " +
                 std::to_string(r.Modified) + " " + std::to_string(r.Created));
    return out;
  }

  // The index's answer, which must be there, and the disk's agree.
  void expectSameAsWalk(QuickIndex& index, const Criteria& c) {
    const auto indexed = index.foldersFor(normaliseRoots(c.Roots.empty() ? std::vector{root_} : c.Roots));
    ASSERT_TRUE(indexed) << "the index does not answer";
    EXPECT_EQ(hits(c, *indexed->folders), hits(c, diskFolders()));
  }

  std::shared_ptr<HandFeed::Shared> feed_ = std::make_shared<HandFeed::Shared>();
  std::string root_;
};

Criteria all(bool hidden = true) {
  Criteria c;
  c.Subfolders = true;
  c.Folders = true;
  c.Hidden = hidden;
  return c;
}

TEST_F(QuickIndexTest, AnswersAsTheWalkDoes) {
  for (const char* f :
       {"a.txt", ".hidden", ".git/x", "Recovery/r.txt", "sub/b.md", "sub/deep/c.txt", "empty/"})
    file(f, "content");
  fs::create_symlink(dir_ / "a.txt", dir_ / "link.txt");
  fs::create_directory_symlink(dir_ / "sub", dir_ / "linkdir");
  QuickIndex index(std::make_unique<HandFeed>(feed_), "");
  index.setPlaces({root_});
  waitReady(index);
  EXPECT_EQ(index.status().entries, 13);
  for (bool hidden : {true, false}) expectSameAsWalk(index, all(hidden));
  Criteria named = all();
  named.Name = "c";
  named.Exts = {".txt"};
  named.Content = "tent";
  expectSameAsWalk(index, named);
  Criteria inner = all();
  inner.Roots = {(dir_ / "sub").string()};
  expectSameAsWalk(index, inner);

  // Roots the index cannot answer for: a link, a file, a missing folder,
  // a folder outside the place.
  for (const fs::path& root : {dir_ / "linkdir", dir_ / "a.txt", dir_ / "none", dir_.parent_path()})
    EXPECT_FALSE(index.foldersFor({root.string()})) << root;
}

TEST_F(QuickIndexTest, NoticesBringChangesIn) {
  file("sub/old.txt");
  file("sub/deep/d.txt");
  QuickIndex index(std::make_unique<HandFeed>(feed_), "");
  index.setPlaces({root_});
  waitReady(index);

  file("sub/new.txt", "longer text");
  fs::remove_all(dir_ / "sub" / "deep");
  file("sub/fresh/inside/f.txt");
  notify("sub");
  // No waiting: a search asks for notices already queued to be applied.
  expectSameAsWalk(index, all());

  std::ofstream(dir_ / "sub" / "old.txt", std::ios::app) << "grown";
  notify("sub");
  expectSameAsWalk(index, all());
  EXPECT_EQ(index.status().entries, 6);
}

TEST_F(QuickIndexTest, LostNoticesMakeThePartWalkUntilRescanned) {
  file("a/x.txt");
  file("b/y.txt");
  QuickIndex index(std::make_unique<HandFeed>(feed_), "");
  index.setPlaces({root_});
  waitReady(index);
  file("a/more/z.txt");
  notify("a", FolderChange::What::everything);
  index.foldersFor({root_});  // only to have the notice taken
  waitReady(index);
  expectSameAsWalk(index, all());
}

TEST_F(QuickIndexTest, AFolderThatCannotBeWatchedIsNeverAnsweredFrom) {
  file("a/x.txt");
  file("b/y.txt");
  feed_->unwatchable.insert((dir_ / "a").string());
  QuickIndex index(std::make_unique<HandFeed>(feed_), "");
  index.setPlaces({root_});
  waitReady(index);
  EXPECT_FALSE(index.foldersFor({root_}));
  EXPECT_FALSE(index.foldersFor({(dir_ / "a").string()}));
  EXPECT_TRUE(index.foldersFor({(dir_ / "b").string()}));
}

TEST_F(QuickIndexTest, PlacesAreSetAndDropped) {
  file("a/x.txt");
  QuickIndex index(std::make_unique<HandFeed>(feed_), "");
  EXPECT_EQ(index.status().state, "off");
  EXPECT_FALSE(index.foldersFor({root_}));
  index.setPlaces({(dir_ / "a").string()});
  waitReady(index);
  EXPECT_EQ(index.status().entries, 1);
  EXPECT_EQ(index.status().roots, std::vector<std::string>{(dir_ / "a").string()});
  index.setPlaces({});
  waitReady(index, "off");
  EXPECT_FALSE(index.foldersFor({(dir_ / "a").string()}));
}

// A snapshot taken before an update reads the tree as it was, whole.
TEST_F(QuickIndexTest, ASearchReadsOneSnapshot) {
  file("sub/a.txt");
  QuickIndex index(std::make_unique<HandFeed>(feed_), "");
  index.setPlaces({root_});
  waitReady(index);
  const auto before = index.foldersFor({root_});
  ASSERT_TRUE(before);
  const std::set<std::string> old = hits(all(), *before->folders);
  file("sub/b.txt");
  notify("sub");
  ASSERT_TRUE(index.foldersFor({root_}));
  EXPECT_EQ(hits(all(), *before->folders), old);
}

TEST_F(QuickIndexTest, MemoryPerEntryStaysUnderOneHundredBytes) {
  constexpr int kFolders = 400, kFiles = 50;
  for (int d = 0; d < kFolders; ++d) {
    fs::create_directories(dir_ / ("folder-" + std::to_string(d)));
    for (int f = 0; f < kFiles; ++f)
      std::ofstream(dir_ / ("folder-" + std::to_string(d)) / ("file-name-" + std::to_string(f) + ".txt"));
  }
  ScanOptions options;
  const size_t before = mallinfo2().uordblks;
  NodePtr tree = scanTree(root_, root_, nullptr, options);
  const size_t after = mallinfo2().uordblks;
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->total, kFolders * (kFiles + 1));
  EXPECT_LE(static_cast<double>(after - before) / static_cast<double>(tree->total), 100.0);
}

}  // namespace
