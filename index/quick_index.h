// The quick index: a copy in memory of every entry under the indexed
// places, kept current by change notices, from which a search is answered
// exactly as a walk of the disk would answer it. Kept across runs in a
// file by index/index_store.h.
//
// Three threads of its own and its callers share it:
// - the applier takes the places asked for, puts finished scans in place,
//   applies notices (listing the folders they name), tries refused
//   folders again and saves the index once changes settle; it alone
//   changes the places and their trees;
// - the scanner builds and rescans whole places or folders, one job at a
//   time (with threads of its own for the listing), so that a long scan
//   never holds up notices or searches;
// - callers, from any thread: setPlaces, status, changesSince, foldersFor,
//   readyFor and save.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "index/change_feed.h"
#include "index/folder_node.h"
#include "index/index_file.h"
#include "index/index_store.h"
#include "index/tree_changes.h"
#include "index/tree_scan.h"
#include "search/folder_source.h"

struct IndexStatus {
  std::string state;  // "off", "building", "catching-up" or "ready"
  std::int64_t entries = 0;
  std::vector<std::string> roots;
  std::int64_t updatedMs = 0;  // Unix ms of the last change applied; 0 before any
  std::int64_t pending = 0;    // notices and scans taken but not yet applied
  std::int64_t unreadable = 0;  // folders under the places that could not be read
  bool wholeComputer = false;   // as setPlaces was told
  std::uint64_t version = 0;    // grows with every change to the trees of the places
};

// What the trees' changes since a version were (see QuickIndex::changesSince).
struct TreeChanges {
  std::uint64_t version = 0;  // the trees' version they lead to
  // False when changes since the version asked for were let go (too many
  // came before they were asked for): every tree must be gone through.
  bool complete = true;
  std::vector<TreeChange> changes;  // in the order they were made
};

// Changes kept for changesSince, at most: some hundred bytes each, and
// beyond a few thousand folders changed at once, going through every file
// costs little more than going through the changes.
inline constexpr size_t kKeptTreeChanges = 20000;

class QuickIndex {
 public:
  // `feed` delivers the change notices. `indexFile`, when not empty, keeps
  // the index across runs: a place found in it is answered from it at once
  // while a background walk reconciles it with the disk ("catching-up");
  // the index is saved there a little after changes settle and by save().
  // Starts with no places. Folders that could not be watched (the system's
  // limit of watches reached) are listed and watched again `retry` later,
  // then twice as long after each try that leaves some refused.
  // The changes of the trees are kept for changesSince up to `keptChanges`.
  QuickIndex(std::unique_ptr<ChangeFeed> feed, std::string indexFile,
             std::chrono::milliseconds retry = std::chrono::minutes(1), size_t keptChanges = kKeptTreeChanges);
  // Stops the background threads (without saving): waits for the scan
  // under way to see its cancellation and for the applier's current step,
  // at most the listing of one folder.
  ~QuickIndex();
  QuickIndex(const QuickIndex&) = delete;
  QuickIndex& operator=(const QuickIndex&) = delete;

  // Indexes these places (cleaned absolute folders) from now on: new ones
  // are built in the background, others dropped. An empty list turns the
  // index off. For the whole computer, the file systems mounted below a
  // place that the whole computer leaves out (see leftOutOfWholeComputer)
  // are not indexed: a search over them reads them from the disk. Any
  // thread; returns at once, the applier takes them later.
  void setPlaces(const std::vector<std::string>& roots, bool wholeComputer = false);

  // What the index is doing, for GET /api/index. `state` is "off" when no
  // places are asked for; "building" while the places asked for are not
  // yet taken or one of them has no tree yet; "catching-up" while one is
  // answered from the saved copy that a walk is still checking; else
  // "ready". `roots` are the places asked for, taken or not. `pending`
  // counts the work taken but not done: notices being applied, notices
  // held back while their place is scanned, scans queued, under way or
  // waiting to be put in place, and places asked for but not yet taken;
  // "ready" with 0 pending means every change handed over so far is in.
  // Any thread; never waits for the applier or the scanner.
  IndexStatus status() const;

  // What changed in the trees of the places after `version` (a version
  // status() or an earlier call gave), up to the version now: the folders
  // whose entries changed and the subtrees that came or went. A place taken
  // or dropped is not among them (status() tells the places). Any thread;
  // never waits for the applier or the scanner.
  TreeChanges changesSince(std::uint64_t version) const;

  // Saves the index to its file now when it changed since it was last
  // saved. True when the file then holds the index; false without a file.
  // Any thread; meant for the end of the process as well. Blocks for the
  // writing, and behind a save already under way.
  bool save();

  // Whether every root is answered by a place that is ready (built, not
  // catching up, no scan of it queued or under way) and holds it, with no
  // file system left out of the index below it. Notices
  // already queued are applied first; false when that takes longer than a
  // fraction of a second. With save(), this brings the file up to date for
  // another process to answer a search over these roots from it.
  bool readyFor(const std::vector<std::string>& roots);

  // The index's folders for a search over these roots (as normaliseRoots
  // gives them), or nullopt when the search must walk the disk: a root
  // lies outside the indexed places, is not an indexed folder (a link, a
  // file, missing), or touches a part not known to match the disk. Notices
  // the system has already queued are applied first, so that a change made
  // before the call is seen; waits for that at most a fraction of a second.
  std::optional<IndexedFolders> foldersFor(const std::vector<std::string>& roots);

 private:
  struct Place;
  struct ScanJob;

  // Has the applier apply every notice queued before the call, waiting
  // for it holding `lock` on mu_; false when that takes too long.
  bool applyQueuedNotices(std::unique_lock<std::mutex>& lock);
  void applyLoop();
  void scanLoop();
  // Applies the changes to every place they concern, or to `only`.
  void applyChanges(const std::vector<FolderChange>& changes, const Place* only = nullptr);
  void defer(Place& place, const FolderChange& change);
  // Lists the folder and its parent again (nothing below that it need not)
  // and puts what changed in place. `listed`, the folders listed for the
  // same batch of changes, spares those a second listing and gains them.
  void refresh(const std::shared_ptr<Place>& place, const std::string& folder,
               std::set<std::string>* listed = nullptr);
  void markStale(const std::shared_ptr<Place>& place, const std::string& folder);
  // Queues a scan of `folder`, at `elements` below the place's root, whose
  // copy `marked` (stale) takes its node's place meanwhile; without one
  // (the place has no tree) the whole place is built.
  void queueScan(const std::shared_ptr<Place>& place, const std::string& folder, NodePtr marked,
                 const std::vector<std::string_view>& elements);
  void installScans();
  void takePlaces();
  // Once the saved copy is read: it answers for each place it holds whose
  // first walk is still under way, until that walk is in place.
  void adoptSaved();
  // Puts a new tree in place. `counts` is false for changes that need no
  // saving of their own (the index file's own folder, which every save
  // changes).
  void publish(Place& place, NodePtr tree, bool counts = true);
  void retryUnwatched();
  WatchStart watchFolder(const std::string& folder, const DirHandle* opened);
  // The mount points the whole computer leaves out, when it is indexed.
  std::vector<std::string> mountedLeftOut() const;
  // The scan of a folder of `place`: at low priority, or not.
  ScanOptions scanOptions(const Place& place, bool lowPriority);
  // The trees to save, with the version they make.
  IndexContent content() const;

  // Fixed at construction.
  const std::unique_ptr<ChangeFeed> feed_;  // its place calls under watchMu_; wait() by the applier only
  const std::chrono::milliseconds firstRetry_;
  const size_t keptChanges_;
  IndexStore store_;  // thread-safe; calls content(), so never called holding mu_

  // The applier's own, used by no other thread: no lock.
  std::chrono::milliseconds retryDelay_;
  std::chrono::steady_clock::time_point nextRetry_;
  // Read from the file at start, beside the first walks, which check it
  // and need nothing of it; valid until adopted.
  std::future<std::vector<SavedPlace>> saved_;

  // Never held while listing, saving, or waiting on the feed, so that
  // status() and setPlaces() never wait for long.
  mutable std::mutex mu_;
  // Signalled when jobs_ gains a job, noticesApplied_ grows, the places
  // are taken, or stopping_ is set.
  std::condition_variable cond_;

  // Written by the applier alone, always holding mu_; so the applier reads
  // them without it and every other thread with it. The same holds for a
  // Place's changing fields.
  std::vector<std::shared_ptr<Place>> places_;
  // Between the applier's taking of the places asked for and their being
  // in places_: the index is building then, not ready with nothing in it.
  bool takingPlaces_ = false;
  std::uint64_t noticesApplied_ = 0;                 // every request up to this one is met
  std::int64_t pendingNotices_ = 0;                  // of the batch being applied
  std::int64_t updatedMs_ = 0;                       // Unix ms of the last change applied
  std::uint64_t version_ = 0;                        // changes that call for a save
  // The changes of the versions after changesFrom_, each with its version,
  // oldest first; at most keptChanges_.
  std::deque<std::pair<std::uint64_t, TreeChange>> changes_;
  std::uint64_t changesFrom_ = 0;
  std::chrono::steady_clock::time_point changedAt_;  // of the last such change

  // Guarded by mu_, written by more than one thread.
  std::vector<std::string> wantedRoots_;        // set by setPlaces
  bool wantedWhole_ = false;                    // set by setPlaces
  bool placesChanged_ = false;                  // set by setPlaces, cleared by the applier as it takes them
  std::uint64_t noticesAsked_ = 0;              // raised by applyQueuedNotices
  std::vector<std::shared_ptr<ScanJob>> jobs_;  // queued by the applier, taken by the scanner
  std::vector<std::shared_ptr<ScanJob>> scanned_;  // done by the scanner, put in place by the applier
  std::shared_ptr<ScanJob> scanning_;  // set by the scanner; the applier and the destructor cancel it
  bool stopping_ = false;              // set by the destructor

  std::mutex watchMu_;  // serialises the feed's watchPlace and forgetPlace calls
  std::thread applier_;
  std::thread scanner_;
};
