// The walk over small fixture trees. Linux only: the fixtures use symbolic
// links and dot names; the Windows listing has tests of its own.
#include "search/walk.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "tests/unit/deep_tree_posix.h"
#include "tests/unit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own scratch tree, a helper to fill it and run(), which carries out one whole
// search and gathers all it reports.
class Walk : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests running side by side do not share a tree.
    root_ = scratchPath("walk-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void file(const std::string& rel, const std::string& text = "x") {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel) << text;
  }

  // Everything one walk gives back. hits is a set, so a path reported twice looks like one; tests
  // that care about duplicates count results instead.
  struct Outcome {
    std::set<std::string> hits;  // paths relative to the root, folders with a trailing "/"
    std::vector<Result> results;
    WalkOutcome walk;
    Progress progress;
    std::map<std::string, std::string> unreadable;  // folder: reason
  };

  Outcome run(Criteria c, std::int64_t limit = 1000, HitDetail detail = HitDetail::full,
              const FolderSource& source = diskFolders()) {
    // No roots means the scratch tree. A test of a search without usable roots has to pass blank
    // ones.
    if (c.Roots.empty()) c.Roots = {root_.string()};
    Outcome out;
    ResultQueue queue(64);
    std::mutex mu;
    const UnreadableFolderSink sink = [&](const std::string& folder, const std::string& reason) {
      // The sink shares the progress mutex, as it may be called from any walker thread.
      std::lock_guard lock(mu);
      out.unreadable.emplace(folder, reason);
    };
    const Cancellation never;
    // The search needs a thread of its own: the queue is bounded and walkers wait when it is full,
    // so this thread has to empty it meanwhile.
    std::thread t([&] {
      out.walk = Search({.criteria = c,
                         .cancel = never,
                         .limit = limit,
                         .queue = queue,
                         .progress = out.progress,
                         .progressMu = mu,
                         .source = source,
                         .detail = detail,
                         .unreadable = sink});
    });
    // A deadline that passes only starts another round; the loop ends when the queue is closed. So
    // this also depends on the search closing the queue when it fails or has nothing to walk.
    while (queue.popSome(out.results, 100, std::chrono::steady_clock::now() + std::chrono::seconds(5)) !=
           ResultQueue::PopStatus::closed) {
    }
    // The outcome and progress are written on the other thread and are complete only after the
    // join.
    t.join();
    for (const Result& r : out.results) {
      // Works on the text of the paths alone, so it also serves for entries that are gone by now.
      std::string rel = fs::path(resultPath(r)).lexically_relative(root_).string();
      out.hits.insert(r.IsDir ? rel + "/" : rel);
    }
    return out;
  }

  fs::path root_;
};

std::string numbered(const char* prefix, int n) {
  std::string name(prefix);
  name += std::to_string(n);
  name += ".txt";
  return name;
}

// A plain Criteria stays in its root folder, so tests that want the whole tree start from this
// one.
Criteria everything() {
  Criteria c;
  c.Subfolders = true;
  return c;
}

TEST_F(Walk, HiddenEntriesAndSystemFolders) {
  for (const char* f : {"a.txt", ".hidden.txt", ".git/x.txt", "Recovery/r.txt", "recovery", "sub/b.txt",
                        "sub/deep/c.txt", "$RECYCLE.BIN/gone.txt"})
    file(f);
  Criteria c = everything();
  // The folder Recovery is left out but the file recovery stays, so the name alone does not
  // decide. Asking for hidden entries below brings back the system folders too.
  EXPECT_EQ(run(c).hits, (std::set<std::string>{"a.txt", "recovery", "sub/b.txt", "sub/deep/c.txt"}));
  c.Hidden = true;
  EXPECT_EQ(run(c).hits, (std::set<std::string>{"a.txt", ".hidden.txt", ".git/x.txt", "Recovery/r.txt",
                                                "recovery", "sub/b.txt", "sub/deep/c.txt",
                                                "$RECYCLE.BIN/gone.txt"}));
}

TEST_F(Walk, SubfoldersOffReportsFoldersWithoutEnteringThem) {
  file("a.txt");
  file("sub/b.txt");
  Criteria c;
  c.Folders = true;
  EXPECT_EQ(run(c).hits, (std::set<std::string>{"a.txt", "sub/"}));
  c.Subfolders = true;
  EXPECT_EQ(run(c).hits, (std::set<std::string>{"a.txt", "sub/", "sub/b.txt"}));
}

TEST_F(Walk, LinksAreNeitherReportedNorFollowed) {
  file("a.txt");
  file("sub/b.txt");
  fs::create_symlink(root_ / "a.txt", root_ / "link.txt");
  // Were links followed, b.txt would turn up a second time under linkdir.
  fs::create_directory_symlink(root_ / "sub", root_ / "linkdir");
  Criteria c = everything();
  c.Folders = true;
  EXPECT_EQ(run(c).hits, (std::set<std::string>{"a.txt", "sub/", "sub/b.txt"}));
}

TEST_F(Walk, ExclusionFragmentInTheRootPathExcludesEverything) {
  file("a.txt");
  file("node_modules/m.js");
  Criteria c = everything();
  // Fragments match whatever their case: this one leaves out node_modules and all below it.
  c.Exclude = "Node_Modules";
  EXPECT_EQ(run(c).hits, (std::set<std::string>{"a.txt"}));
  // The root's own path counts as well. Its last folder carries this test's name, so a fragment
  // found there leaves out a.txt too. The blanks around a fragment must not count.
  c.Exclude = " sk-walk-, x";
  EXPECT_TRUE(run(c).hits.empty());
}

TEST_F(Walk, RootsAreCleanedAndWalkedOnce) {
  file("a.txt");
  file("sub/b.txt");
  Criteria c = everything();
  // Three spellings of one folder and a blank. Walked separately they would give six results;
  // cleaned, they give two, whose folders carry neither a trailing slash nor "..".
  c.Roots = {root_.string(), " " + root_.string() + "/ ", (root_ / "sub" / "..").string(), "  "};
  const Outcome out = run(c);
  EXPECT_EQ(out.results.size(), 2u);
  for (const Result& r : out.results)
    EXPECT_EQ(r.Dir, r.Name == "a.txt" ? root_.string() : (root_ / "sub").string()) << r.Name;
}

TEST_F(Walk, RootsAreTrimmedOfUnicodeWhiteSpace) {
  file("a.txt");
  // No-break, em and ideographic space: a trim that knows only ASCII blanks would leave them in
  // the path.
  for (const char* space : {"\u00A0", "\u2003", "\u3000"}) {
    Criteria c = everything();
    c.Roots = {space + root_.string() + space};
    const Outcome out = run(c);
    ASSERT_EQ(out.results.size(), 1u) << space;
    EXPECT_EQ(out.results[0].Dir, root_.string());
  }
}

TEST_F(Walk, TreeDeeperThanPathMaxLosesNothing) {
  const std::string deep = buildDeepTree(root_.string(), {{"bottom.txt", "a Needle at the bottom"}});
  // Linux refuses a path longer than PATH_MAX when it is passed whole, so the file can be found
  // and its content read only by steps relative to an open folder.
  ASSERT_GT(deep.size(), static_cast<size_t>(PATH_MAX));
  Criteria c = everything();
  c.Content = "NEEDLE";
  const Outcome out = run(c);
  ASSERT_EQ(out.results.size(), 1u);
  EXPECT_EQ(out.results[0].Dir, deep);
  EXPECT_EQ(out.results[0].Name, "bottom.txt");
  removeDeepTree(root_.string());
}

// Sub-folders are opened relative to the folder they were found in, which
// stays open for them; more of them than the walk holds open at once are
// opened by path, and none stays open after the walk.
TEST_F(Walk, WideFolderIsWalkedWholeAndLeavesNothingOpen) {
  const auto openDescriptors = [] {
    // Listing the folder opens a descriptor itself, but it does so in both counts and cancels out.
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  };
  std::set<std::string> expected;
  for (int i = 0; i < 600; ++i) {
    const std::string rel = "wide/" + std::to_string(i) + "/" + numbered("f", i);
    file(rel);
    expected.insert(rel);
  }
  const auto before = openDescriptors();
  EXPECT_EQ(run(everything(), 10000).hits, expected);
  EXPECT_EQ(openDescriptors(), before);
}

// The walkers outnumber the page's one thread that draws their hits: they
// take a smaller share of the processors, and the thread that started the
// walk (a server thread) keeps its own.
TEST_F(Walk, WalkersYieldTheProcessorsAndTheCallerKeepsItsShare) {
  // Stands in for the disk: it notes the priority of the thread that opens a folder and then opens
  // the real one.
  struct NiceRecorder final : FolderSource {
    std::unique_ptr<FolderEntries> open(const std::string& folder, std::string* whyNot) const override {
      // getpriority may rightly return -1, so only errno tells a failure. The -100 recorded then
      // lies outside the nice range of -20 to 19 and fails the comparison below.
      errno = 0;
      const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
      std::lock_guard lock(mu);
      seen.insert(errno == 0 ? nice : -100);
      return diskFolders().open(folder, whyNot);
    }
    mutable std::mutex mu;
    mutable std::set<int> seen;
  } recorder;
  const int callerNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  file("sub/a.txt");
  EXPECT_EQ(run(everything(), 100, HitDetail::full, recorder).results.size(), 1u);
  // A single value means that every folder was opened at the same priority. A caller at 0 gives
  // walkers at 10, and one already at 15 gives 15, since walkers never raise their share.
  EXPECT_EQ(recorder.seen, (std::set<int>{std::max(callerNice, 10)}));
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), callerNice);
}

// A folder that cannot be read is told with its reason and the walk goes
// on; a pseudo file system, never entered by design, is not an error.
TEST_F(Walk, FoldersThatCannotBeReadAreToldAndTheWalkGoesOn) {
  // Removed between its parent's listing and its own, as a user may.
  struct Vanishing final : FolderSource {
    std::unique_ptr<FolderEntries> open(const std::string& folder, std::string* whyNot) const override {
      // The parent has already listed this folder when it is opened, so removing it here hits the
      // gap between the two every time.
      if (folder.ends_with("gone")) fs::remove_all(folder);
      return diskFolders().open(folder, whyNot);
    }
  } vanishing;
  file("sub/gone/lost.txt");
  file("sub/kept.txt");
  file("top.txt");
  Criteria c = everything();
  c.Roots = {root_.string(), (root_ / "missing").string(), "/proc/self"};
  const Outcome out = run(c, 1000, HitDetail::full, vanishing);
  EXPECT_EQ(out.hits, (std::set<std::string>{"sub/kept.txt", "top.txt"}));
  // The expected reason is taken from the system's own text for ENOENT, so the test does not
  // depend on its wording.
  const std::string notFound = std::generic_category().message(ENOENT);
  // The comparison is exact: /proc/self must not appear among the failures.
  EXPECT_EQ(out.unreadable, (std::map<std::string, std::string>{{(root_ / "missing").string(), notFound},
                                                                {(root_ / "sub/gone").string(), notFound}}));
}

TEST_F(Walk, NoRootsEndsAtOnce) {
  Criteria c;
  // Each of these is empty once trimmed, yet the list is not, so run() does not put the scratch
  // tree in its place.
  c.Roots = {" ", "", "\u00A0\u2003\u3000"};
  const Outcome out = run(c);
  EXPECT_TRUE(out.results.empty());
  EXPECT_FALSE(out.walk.limitReached);
}

TEST_F(Walk, LimitStopsTheWalkAfterTheFirstHitBeyondIt) {
  for (int i = 0; i < 10; ++i) file(numbered("f", i));
  const Outcome out = run(everything(), 3);
  EXPECT_EQ(out.results.size(), 3u);
  EXPECT_TRUE(out.walk.limitReached);
  // The fourth hit is counted, as it shows that there is more than the limit, but it is not handed
  // over.
  EXPECT_EQ(out.progress.Found, 4);
}

// Walkers hand hits over a folder at a time: reaching the limit must not
// drop the hits that other walkers took before it but had not handed over.
TEST_F(Walk, EveryHitBeforeTheLimitReachesTheQueue) {
  // Spreads 1200 files over 24 folders of 50, which leaves 200 hits more than the limit.
  for (int i = 0; i < 1200; ++i) file(numbered("d", i % 24) + "/" + numbered("f", i));
  const Outcome out = run(everything(), 1000);
  EXPECT_EQ(out.results.size(), 1000u);
  EXPECT_TRUE(out.walk.limitReached);
}

TEST_F(Walk, ResultsCarrySizeTimesAndProgressCounts) {
  file("sub/b.txt", "12345");
  Criteria c = everything();
  c.Folders = true;
  const Outcome out = run(c);
  ASSERT_EQ(out.results.size(), 2u);
  for (const Result& r : out.results) {
    EXPECT_EQ(r.Size, r.IsDir ? 0 : 5) << r.Name;
    // This many milliseconds is September 2020; a time given in seconds would be far smaller and
    // fail.
    EXPECT_GT(r.Modified, 1600000000000) << r.Name;
    EXPECT_GT(r.Created, 0) << r.Name;
  }
  // Counts sub and sub/b.txt; the root itself is not an entry. The current folder is blank again
  // once the walk is over.
  EXPECT_EQ(out.progress.Scanned, 2);
  EXPECT_EQ(out.progress.Found, 2);
  EXPECT_EQ(out.progress.Dir, "");
}

TEST_F(Walk, InvalidRegexIsReturnedAndNothingIsWalked) {
  file("a.txt");
  Criteria c = everything();
  // A group that is never closed, so the pattern cannot be built and the error comes back in the
  // outcome.
  c.Name = "(";
  c.NameMode = "regex";
  const Outcome out = run(c);
  ASSERT_TRUE(out.walk.error);
  EXPECT_TRUE(out.walk.error->starts_with("error parsing regexp: ")) << *out.walk.error;
  EXPECT_TRUE(out.results.empty());
}

TEST_F(Walk, CancellingReleasesWalkersWaitingOnAFullQueue) {
  for (int i = 0; i < 50; ++i) file(numbered("d", i % 5) + "/" + numbered("f", i));
  Criteria c = everything();
  c.Roots = {root_.string()};
  // Room for one only, and nobody takes from it until the search has ended. That is why this test
  // does not use run(), which empties the queue all the time.
  ResultQueue queue(1);
  Progress progress;
  std::mutex mu;
  Cancellation cancel;
  WalkOutcome outcome;
  std::thread t([&] {
    outcome = Search(
        {.criteria = c, .cancel = cancel, .limit = 1000, .queue = queue, .progress = progress, .progressMu = mu});
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // walkers now wait on the full queue
  cancel.cancel();
  t.join();  // hangs here if a walker still waits
  std::vector<Result> left;
  // Cancelling keeps what was already queued, so the first pop still gives items. The deadline is
  // now, so it does not wait for more.
  EXPECT_EQ(queue.popSome(left, 100, std::chrono::steady_clock::now()), ResultQueue::PopStatus::items);
  EXPECT_LE(left.size(), 1u);
  EXPECT_FALSE(outcome.limitReached);
}

TEST_F(Walk, PathOnlyHitsAreTheFullWalksAndSkipInformationNobodyTests) {
  file("a/report.txt", "a needle here");
  file("a/big.bin", std::string(5000, 'b'));
  file("a/.hidden.txt", "h");
  file("b/report.md", "none");
  fs::create_directory_symlink(root_ / "a", root_ / "link");
  // Starts from the whole tree and changes one setting, so each case below tests a single
  // criterion.
  const auto criteria = [](auto set) {
    Criteria c = everything();
    set(c);
    return c;
  };
  const Criteria cases[] = {
      everything(),
      criteria([](Criteria& c) { c.Name = "report"; }),
      criteria([](Criteria& c) { c.Exts = {"bin"}; }),
      criteria([](Criteria& c) { c.MinSize = 100; }),
      criteria([](Criteria& c) { c.MaxSize = 100; }),
      criteria([](Criteria& c) { c.From = "2000-01-01"; }),
      criteria([](Criteria& c) { c.Content = "NEEDLE"; }),
      criteria([](Criteria& c) { c.Hidden = true; }),
      criteria([](Criteria& c) { c.Folders = true; }),
  };
  for (const Criteria& c : cases) {
    SCOPED_TRACE(c.Name + "|" + std::to_string(c.MinSize) + "|" + std::to_string(c.MaxSize) + "|" + c.From + "|" +
                 c.Content + "|" + std::to_string(c.Hidden) + std::to_string(c.Folders));
    // The lighter detail may save work but must never change which paths are found.
    EXPECT_EQ(run(c, 1000, HitDetail::pathOnly).hits, run(c).hits);
  }
  // Without a size or date bound no file's information was read.
  for (const Result& r : run(everything(), 1000, HitDetail::pathOnly).results) EXPECT_EQ(r.Size, 0) << r.Name;
  const Outcome bounded = run(criteria([](Criteria& c) { c.MinSize = 100; }), 1000, HitDetail::pathOnly);
  ASSERT_EQ(bounded.results.size(), 1u);
  // A size bound cannot be tested without reading the file's information, so here the result
  // carries the size even for paths only.
  EXPECT_EQ(bounded.results[0].Size, 5000);
}

}  // namespace
