// The quick index against the walk of the disk, with change notices handed
// over by the test.
#include "index/quick_index.h"

#include "core/locations.h"
#include "index/index_channel.h"
#include "index/index_file.h"
#include "index/index_snapshot.h"
#include "index/tree_scan.h"
#include "tests/unit/quick_index_fixture.h"
#include "tests/unit/test_env.h"

namespace quick_index_test {
namespace {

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

  // Windows names a file whose information changed itself: it stands for
  // its folder, however many of them one batch names.
  fs::resize_file(dir_ / "sub" / "new.txt", 3);
  fs::resize_file(dir_ / "sub" / "old.txt", 2);
  notify("sub/new.txt");
  notify("sub/old.txt");
  expectSameAsWalk(index, all());

  // One batch naming folders, their parents and their files: each folder
  // is listed once for it, and nothing is missed.
  file("sub/fresh/inside/g.txt");
  file("sub/fresh/h.txt");
  fs::remove(dir_ / "sub" / "new.txt");
  {
    std::lock_guard lock(feed_->mu);
    for (const char* rel : {"sub/fresh/inside", "sub/fresh/h.txt", "sub/fresh", "sub", "sub/fresh/inside/g.txt"})
      feed_->queued.push_back({(dir_ / rel).make_preferred().string(), FolderChange::What::entries});
    feed_->cond.notify_all();
  }
  expectSameAsWalk(index, all());
}

// What the trees' changes altered, for a follower that goes through those
// folders alone: each folder whose files changed, each subtree come or
// gone, each file gone; and when more came than are kept, that some were
// let go.
TEST_F(QuickIndexTest, TheTreesTellWhatChangedSinceAVersion) {
  file("a/one.txt");
  file("a/two.txt");
  file("b/deep/three.txt");
  file("b/four.txt");
  const auto path = [&](const std::string& rel) { return (dir_ / rel).make_preferred().string(); };
  for (const size_t kept : {kKeptTreeChanges, size_t(3)}) {
    SCOPED_TRACE("keeping " + std::to_string(kept));
    QuickIndex index(std::make_unique<HandFeed>(feed_), "", std::chrono::minutes(1), kept);
    index.setPlaces({root_});
    waitReady(index);
    const std::uint64_t built = index.status().version;
    EXPECT_TRUE(index.changesSince(built).changes.empty());

    std::ofstream(dir_ / "a" / "one.txt", std::ios::app) << "grown";
    fs::rename(dir_ / "a" / "two.txt", dir_ / "a" / "moved.txt");
    fs::remove_all(dir_ / "b" / "deep");
    file("c/new.txt");
    notify("a");
    notify("b");
    notify("");
    ASSERT_TRUE(index.foldersFor({root_}));
    const TreeChanges changes = index.changesSince(built);
    EXPECT_EQ(changes.version, index.status().version);
    using W = TreeChange::What;
    const std::set<std::pair<W, std::string>> expected = {
        {W::files, path("a")},      {W::fileGone, path("a/two.txt")}, {W::files, path("b")},
        {W::subtreeGone, path("b/deep")}, {W::subtree, path("c")},     {W::files, root_}};
    if (kept < expected.size()) {
      EXPECT_FALSE(changes.complete) << "more changes than are kept must say so";
      EXPECT_TRUE(changes.changes.empty());
    } else {
      EXPECT_TRUE(changes.complete);
      std::set<std::pair<W, std::string>> got;
      for (const TreeChange& change : changes.changes) got.emplace(change.what, change.path);
      EXPECT_EQ(got, expected);
    }
    // Asked from the version now, nothing is missing.
    const TreeChanges none = index.changesSince(changes.version);
    EXPECT_TRUE(none.complete);
    EXPECT_TRUE(none.changes.empty());
    fs::rename(dir_ / "a" / "moved.txt", dir_ / "a" / "two.txt");
    fs::remove_all(dir_ / "c");
    file("b/deep/three.txt");
  }
}

// The index keeps a folder's numbers by their difference from the folder's
// smallest: entries brought in by notices with times a century away and a
// size past 32 bits answer exactly as the walk reads them.
TEST_F(QuickIndexTest, NumbersFarFromTheirFolderAnswerAsTheWalk) {
  file("far/a.txt");
  file("far/b.txt", "bb");
  QuickIndex index(std::make_unique<HandFeed>(feed_), "");
  index.setPlaces({root_});
  waitReady(index);

  const auto now = fs::file_time_type::clock::now();
  constexpr auto kYear = std::chrono::hours(24 * 365);
  file("far/old.txt");
  fs::last_write_time(dir_ / "far" / "old.txt", now - 100 * kYear);
  file("far/late.txt");
  fs::last_write_time(dir_ / "far" / "late.txt", now + 150 * kYear);
  file("far/big.bin");
  fs::resize_file(dir_ / "far" / "big.bin", (std::uintmax_t{1} << 32) + 5);
  fs::remove(dir_ / "far" / "a.txt");
  notify("far");
  expectSameAsWalk(index, all());

  fs::last_write_time(dir_ / "far" / "old.txt", now);
  fs::remove(dir_ / "far" / "big.bin");
  notify("far");
  expectSameAsWalk(index, all());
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

// The notices name only the outermost folder that changed whole: a place
// inside it (asked for first, so that it answers for its own folders) is
// read again with it.
TEST_F(QuickIndexTest, LostNoticesAboveAPlaceInsideAnotherReachIt) {
  file("a/inner/x.txt");
  const std::string inner = (dir_ / "a" / "inner").string();
  QuickIndex index(std::make_unique<HandFeed>(feed_), "");
  index.setPlaces({inner, root_});
  waitReady(index);
  file("a/inner/more/z.txt");
  notify("a", FolderChange::What::everything);
  index.foldersFor({root_});  // only to have the notice taken
  waitReady(index);
  Criteria c = all();
  c.Roots = {inner};
  expectSameAsWalk(index, c);
}

// Until it is watched: it is tried again, later each time it is refused.
TEST_F(QuickIndexTest, AFolderThatCannotBeWatchedIsNeverAnsweredFromUntilItIs) {
  file("a/x.txt");
  file("b/y.txt");
  {
    std::lock_guard lock(feed_->mu);
    feed_->unwatchable.insert((dir_ / "a").string());
  }
  QuickIndex index(std::make_unique<HandFeed>(feed_), "", 100ms);
  index.setPlaces({root_});
  waitReady(index);
  EXPECT_FALSE(index.foldersFor({root_}));
  EXPECT_FALSE(index.foldersFor({(dir_ / "a").string()}));
  EXPECT_TRUE(index.foldersFor({(dir_ / "b").string()}));

  file("a/new.txt");  // no notice: found by the next try
  {
    std::lock_guard lock(feed_->mu);
    feed_->unwatchable.clear();
  }
  // Each refused try doubles the wait before the next: on a slow machine
  // (Wine under load) the tries before this point may have put the next
  // one seconds away.
  for (int i = 0; i < 600 && !index.foldersFor({root_}); ++i) std::this_thread::sleep_for(50ms);
  expectSameAsWalk(index, all());
}

// Refused folders are rescanned one job each. A notice that comes while
// one of them is still being scanned waits for that scan, even when an
// earlier one of the same place is done: applied at once, its fresher
// listing would be overwritten by the scan's older one.
TEST_F(QuickIndexTest, ANoticeDuringTheSecondOfTwoRescansIsNotLost) {
  file("a/x.txt");
  file("b/sub/x.txt");
  {
    std::lock_guard lock(feed_->mu);
    feed_->unwatchable = {(dir_ / "a").string(), (dir_ / "b").string()};
  }
  QuickIndex index(std::make_unique<HandFeed>(feed_), "", 100ms);
  index.setPlaces({root_});
  waitReady(index);

  // Met only by the rescan of b, after it has listed b/sub. The scan goes
  // on once the index has taken the notice, so that it is applied, or
  // held back, while the scan still runs.
  const std::string deeper = (dir_ / "b" / "sub" / "deeper").string();
  fs::create_directories(deeper);
  {
    std::lock_guard lock(feed_->mu);
    feed_->onWatch = [&](const std::string& folder) {
      if (folder != deeper) return;
      std::ofstream(dir_ / "b" / "sub" / "x.txt", std::ios::app) << "grown";
      notify("b/sub");
      for (int i = 0; i < 100; ++i) {
        {
          std::lock_guard taken(feed_->mu);
          if (feed_->queued.empty()) return;
        }
        std::this_thread::sleep_for(10ms);
      }
    };
    feed_->unwatchable.clear();
  }
  for (int i = 0; i < 100 && !index.foldersFor({root_}); ++i) std::this_thread::sleep_for(50ms);
  waitReady(index);
  Criteria files = all();
  files.Folders = false;
  expectSameAsWalk(index, files);
}

// A place whose folder cannot be listed leaves the index ready (a search
// of it walks), and is built again when a notice says that it is back, as
// the watch says once a place that went away is made again.
TEST_F(QuickIndexTest, APlaceWhoseFolderIsGoneIsBuiltAgainWhenItIsBack) {
  QuickIndex index(std::make_unique<HandFeed>(feed_), "");
  const std::string missing = (dir_ / "missing").string();
  index.setPlaces({missing});
  waitReady(index);
  EXPECT_EQ(index.status().entries, 0);
  EXPECT_FALSE(index.foldersFor({missing}));

  file("a/x.txt");
  index.setPlaces({root_});
  waitReady(index);
  fs::remove_all(dir_);
  notify("", FolderChange::What::everything);
  index.foldersFor({root_});  // only to have the notice taken
  waitReady(index);
  EXPECT_EQ(index.status().entries, 0);
  EXPECT_FALSE(index.foldersFor({root_}));

  file("b/y.txt");
  notify("", FolderChange::What::everything);
  index.foldersFor({root_});
  waitReady(index);
  expectSameAsWalk(index, all());
  EXPECT_EQ(index.status().entries, 2);
}

// A notice held back while places inside one another are built is each
// place's own once its build is in: handed on to the other place as well,
// it was held back there again, and the two rescanned each other for good.
TEST_F(QuickIndexTest, ANoticeHeldBackForPlacesInsideOneAnotherEnds) {
  file("inner/x.txt");
  const std::string inner = (dir_ / "inner").string();
  notify("inner", FolderChange::What::everything);
  QuickIndex index(std::make_unique<HandFeed>(feed_), "");
  index.setPlaces({inner, root_});
  waitReady(index);
  expectSameAsWalk(index, all());
}

// Missing at the start, a place cannot be watched: it is tried again, as a
// folder refused a watch is, and built once it is there.
TEST_F(QuickIndexTest, APlaceMissingAtTheStartIsBuiltOnceItCanBeWatched) {
  const std::string later = (dir_ / "later").string();
  feed_->unwatchable.insert(later);
  QuickIndex index(std::make_unique<HandFeed>(feed_), "", 100ms);
  index.setPlaces({later});
  waitReady(index);
  EXPECT_FALSE(index.foldersFor({later}));

  file("later/x.txt");
  {
    std::lock_guard lock(feed_->mu);
    feed_->unwatchable.clear();
  }
  root_ = later;
  for (int i = 0; i < 100 && !index.foldersFor({later}); ++i) std::this_thread::sleep_for(50ms);
  expectSameAsWalk(index, all());
}

// While the places asked for are being set up, the index has nothing in
// it yet and must not say it is ready: whoever waits for "ready" with no
// pending work would read an empty index.
TEST_F(QuickIndexTest, AFolderLeftOutIsNeitherIndexedNorMissedByASearch) {
  file("a.txt");
  file("mnt/share/inner.txt");
  file("mnt/share/deep/x.txt");
  file("mnt/other/o.txt");
  const std::string share = (dir_ / "mnt" / "share").string();
  ScanOptions options;
  options.leaveOut = {share};
  const NodePtr tree = scanTree(root_, root_, nullptr, options);
  ASSERT_TRUE(tree);
  // a.txt, mnt, share and other (listed in mnt), o.txt.
  EXPECT_EQ(tree->total, 5u);
  EXPECT_FALSE(tree->child("mnt")->child("share"));
  EXPECT_EQ(tree->unreadable, 0u) << "left out by design, not unreadable";
  EXPECT_FALSE(scanTree(share, "share", nullptr, options)) << "nor is it read as a scan's own folder";

  // What the index left out, a search over the place reads from the disk.
  const auto snapshot = makeIndexSnapshot({{root_, tree, tree.get()}}, {share});
  EXPECT_EQ(hits(all(), *snapshot), hits(all(), diskFolders()));
  Criteria inside = all();
  inside.Roots = {share};
  EXPECT_EQ(hits(inside, *snapshot), hits(inside, diskFolders()));
  EXPECT_NE(hits(all(), *makeIndexSnapshot({{root_, tree, tree.get()}})), hits(all(), diskFolders()))
      << "the tree alone lacks the folder left out";
}

TEST_F(QuickIndexTest, NotReadyWhileThePlacesAreTaken) {
  file("a/x.txt");
  QuickIndex index(std::make_unique<HandFeed>(feed_), "");
  std::optional<IndexStatus> during;
  {
    std::lock_guard lock(feed_->mu);
    feed_->onWatchPlace = [&] { during = index.status(); };
  }
  index.setPlaces({root_});
  waitReady(index);
  ASSERT_TRUE(during);
  EXPECT_EQ(during->state, "building");
  EXPECT_GT(during->pending, 0);
  EXPECT_EQ(index.status().entries, 2);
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

// A folder's changes are reported only once its watch has begun; what
// changed before that, after its parent was listed, must still be read.
TEST_F(QuickIndexTest, AChangeAsAWatchBeginsReachesTheFolderRecord) {
  file("a/x.txt");
  const std::string a = (dir_ / "a").string(), fresh = (dir_ / "fresh").string();
  feed_->onWatch = [&](const std::string& folder) {
    if (folder != a && folder != fresh) return;
    // Past the coarse clock's tick, so the folder's time really moves.
    std::this_thread::sleep_for(20ms);
    file(fs::path(folder).filename().string() + "/late.txt");
  };
  QuickIndex index(std::make_unique<HandFeed>(feed_), "");
  index.setPlaces({root_});
  waitReady(index);
  expectSameAsWalk(index, all());

  file("fresh/first.txt");
  notify("");
  expectSameAsWalk(index, all());
}

// The command line reads the index that a running program saves when
// asked; the configuration folder, with the index file, lies in the place.
TEST_F(QuickIndexTest, CommandLineReadsTheSavedIndex) {
  ScopedEnv roaming("AppData", (dir_ / "cfg").string());
  const std::string own = configFolder().path;
  file("sub/a.txt");
  file("other/b.txt");
  feed_->unwatchable.insert((dir_ / "other").string());
  QuickIndex index(std::make_unique<HandFeed>(feed_), indexFilePath());
  index.setPlaces({root_});
  waitReady(index);
  const auto expectSavedAsWalk = [&](const std::string& root) {
    const auto saved = savedIndexFor({root});
    ASSERT_TRUE(saved) << "the saved index does not answer for " << root;
    Criteria c = all();
    c.Roots = {root};
    EXPECT_EQ(hits(c, *saved->folders), hits(c, diskFolders()));
  };
  EXPECT_FALSE(savedIndexFor({root_})) << "no program serves it";

  const auto channel = serveSavedIndex(index);
  ASSERT_TRUE(channel);
  EXPECT_FALSE(savedIndexFor({root_})) << "a part that cannot be watched is walked";
  expectSavedAsWalk((dir_ / "sub").string());
  feed_->unwatchable.clear();
  fs::remove_all(dir_ / "other");
  notify("");
  expectSavedAsWalk(root_);

  // Asked right after a change: the notice is applied and saved first.
  file("sub/new.txt", "longer");
  notify("sub");
  expectSavedAsWalk(root_);
  // A new folder beside the index file comes with a save's own changes,
  // which alone would need no save.
  const fs::path ownBelowRoot = fs::path("cfg") / fs::path(own).filename();
  file((ownBelowRoot / "kept" / "k.txt").string());
  notify(ownBelowRoot.string());
  expectSavedAsWalk(root_);
  EXPECT_FALSE(savedIndexFor({(dir_ / "elsewhere").string()}));
}

}  // namespace
}  // namespace quick_index_test
