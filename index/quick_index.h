// The quick index: a copy in memory of every entry under the indexed
// places, kept current by change notices, from which a search is answered
// exactly as a walk of the disk would answer it. Building, rescanning and
// catching up run on a background thread of their own; notices are applied
// on another, so that a search never waits behind a long scan.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "index/change_feed.h"
#include "index/folder_node.h"
#include "index/index_file.h"
#include "search/folder_source.h"

struct IndexStatus {
  std::string state;  // "off", "building", "catching-up" or "ready"
  std::int64_t entries = 0;
  std::vector<std::string> roots;
  std::int64_t updatedMs = 0;  // Unix ms of the last change applied; 0 before any
  std::int64_t pending = 0;    // notices and scans taken but not yet applied
};

class QuickIndex {
 public:
  // `feed` delivers the change notices. `indexFile`, when not empty, keeps
  // the index across runs: a place found in it is answered from it at once
  // while a background walk reconciles it with the disk ("catching-up");
  // the index is saved there a little after changes settle and by save().
  // Starts with no places. Folders that could not be watched (the system's
  // limit of watches reached) are listed and watched again `retry` later,
  // then twice as long after each try that leaves some refused.
  QuickIndex(std::unique_ptr<ChangeFeed> feed, std::string indexFile,
             std::chrono::milliseconds retry = std::chrono::minutes(1));
  // Stops the background threads (without saving).
  ~QuickIndex();
  QuickIndex(const QuickIndex&) = delete;
  QuickIndex& operator=(const QuickIndex&) = delete;

  // Indexes these places (cleaned absolute folders) from now on: new ones
  // are built in the background, others dropped. An empty list turns the
  // index off. Thread-safe.
  void setPlaces(const std::vector<std::string>& roots);

  IndexStatus status() const;

  // Saves the index to its file now when it changed since it was last
  // saved. True when the file then holds the index. Thread-safe; meant for
  // the end of the process as well.
  bool save();

  // Brings the saved file up to date for a search over these roots, for
  // another process to answer it from the file: notices already queued
  // are applied and the index saved if it changed. False, and nothing
  // saved, when a root is not answered by a place that is ready (built,
  // not catching up, nothing stale) or the notices take too long. The
  // file then matches the disk but for the entries of the file's own
  // folder and that folder's record in its parent, which every save
  // changes: a reader lists those two folders itself.
  bool saveFor(const std::vector<std::string>& roots);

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

  // Waits, holding `lock` on mu_, until the applier has taken every notice
  // queued before the call; false when that takes too long.
  bool sync(std::unique_lock<std::mutex>& lock);
  void applyLoop();
  void scanLoop();
  void applyChanges(const std::vector<FolderChange>& changes);
  void defer(Place& place, const FolderChange& change);
  void refresh(const std::shared_ptr<Place>& place, const std::string& folder);
  void markStale(const std::shared_ptr<Place>& place, const std::string& folder);
  void installScans();
  void takePlaces();
  // Puts a new tree in place. `counts` is false for changes that need no
  // saving of their own (the index file's own folder, which every save
  // changes).
  void publish(Place& place, NodePtr tree, bool counts = true);
  void loadSaved();
  void saveWhenSettled();
  void retryUnwatched();
  WatchStart watchFolder(const std::string& folder);

  const std::unique_ptr<ChangeFeed> feed_;
  const std::string indexFile_;
  const std::chrono::milliseconds firstRetry_;
  std::chrono::milliseconds retryDelay_;             // used by the applier only
  std::chrono::steady_clock::time_point nextRetry_;  // used by the applier only
  std::vector<SavedPlace> saved_;                    // read from the file; used by the applier only

  mutable std::mutex mu_;  // guards everything below; never held while listing or waiting on the feed
  std::condition_variable cond_;
  std::vector<std::shared_ptr<Place>> places_;
  std::vector<std::string> wantedRoots_;
  bool placesChanged_ = false;
  // The applier is setting up the places asked for: until they are in
  // places_, the index is building, not ready with nothing in it.
  bool takingPlaces_ = false;
  std::vector<std::shared_ptr<ScanJob>> jobs_;     // waiting for the scanner
  std::vector<std::shared_ptr<ScanJob>> scanned_;  // done, waiting to be installed by the applier
  std::shared_ptr<ScanJob> scanning_;
  std::uint64_t syncWanted_ = 0;
  std::uint64_t syncDone_ = 0;
  std::int64_t pendingNotices_ = 0;
  std::int64_t updatedMs_ = 0;
  bool stopping_ = false;
  bool dirty_ = false;                                // changed since the last save
  std::chrono::steady_clock::time_point lastChange_;  // of a change that counts
  std::chrono::steady_clock::time_point lastSave_;

  std::mutex saveMu_;  // one save at a time

  std::mutex watchMu_;  // serialises the feed's watch calls
  std::thread applier_;
  std::thread scanner_;
};
