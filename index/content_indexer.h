// The content part of the quick index: keeps a content store (the grams of
// every file's text, index/content_store.h) current with the trees of the
// quick index's places, so that a content search over them reads only the
// files that may hold its text.
//
// One thread of its own follows the quick index: whenever its trees change
// (a build, a notice applied) it goes through the folders that changed (see
// QuickIndex::changesSince), has the files whose size or time differ from
// what the store recorded read again by a few threads at low priority, and
// forgets what the trees no longer list. It goes through every file of a
// place when the store is opened, when the place is taken, when changes
// came while the place could not be walked (a rescan under way), and of
// every place when the quick index let changes go unasked; what lies in no
// place is forgotten once the places change. Callers use it from any
// thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/cancel.h"
#include "index/quick_index.h"
#include "index/content_store.h"
#include "search/content_lookup.h"

// Files listed as larger than this are not indexed: a search reads them as
// ever. Text files that large are rare; their reading would hold up the
// files behind them.
inline constexpr std::int64_t kMaxContentIndexedSize = 64 * 1024 * 1024;

// The live figures behind ContentIndexer::PassCounts.
struct PassCounters {
  std::atomic<std::int64_t> passes{0};
  std::atomic<std::int64_t> wholeWalks{0};
  std::atomic<std::int64_t> filesCompared{0};
};

struct ContentIndexStatus {
  std::string state = "off";  // "off", "building" or "ready"
  std::int64_t files = 0;     // files (of either kind) the store holds
  std::int64_t pending = 0;   // files found to read and not yet read
  std::int64_t textBytes = 0;      // of the text those files hold
  std::int64_t diskBytes = 0;      // of the store's file
  std::int64_t residentBytes = 0;  // the store's memory besides its mapping
};

class ContentIndexer {
 public:
  // Follows `index`, which must outlive it, and keeps the store in `file`
  // (beside the quick index's file) once enabled. Starts disabled.
  ContentIndexer(QuickIndex& index, std::string file);
  // Stops the thread and the reading under way (without saving).
  ~ContentIndexer();
  ContentIndexer(const ContentIndexer&) = delete;
  ContentIndexer& operator=(const ContentIndexer&) = delete;

  // On: the store is opened from its file (a damaged one is rebuilt) and
  // brought up to date. Off: the reading stops, and the store and its file
  // are removed, which gives back the room. Any thread; returns at once.
  void setEnabled(bool on);
  bool enabled() const;

  // A snapshot of what is indexed, for one search; null when disabled.
  // Any thread.
  std::shared_ptr<const ContentLookup> lookup() const;

  // "ready" when every place of the quick index is ready and every file
  // of its trees that can be indexed is, as the trees are now. Any thread.
  ContentIndexStatus status() const;

  // Writes what changed since the last save to the file; true when the
  // file then holds the store (false when disabled). Any thread.
  bool save();

  // How much the passes so far went through, for tests and measures. Any
  // thread.
  struct PassCounts {
    std::int64_t passes = 0;         // passes made
    std::int64_t wholeWalks = 0;     // places gone through whole
    std::int64_t filesCompared = 0;  // files whose stamps were compared with the store's
  };
  PassCounts passCounts() const;

 private:
  void run();
  // Takes the store's figures for status(), on the thread that follows
  // the trees between passes, while nothing is put (the store's figures
  // are not to be read beside its puts).
  void noteStats(const ContentStore& store);

  QuickIndex& index_;
  const std::string file_;

  mutable std::mutex mu_;
  std::condition_variable wake_;
  bool wanted_ = false;     // as setEnabled was told
  bool stopping_ = false;   // set by the destructor
  std::shared_ptr<ContentStore> store_;  // while enabled, once the thread opened it
  Cancellation pass_;       // the pass under way; setEnabled(false) and the destructor cancel it
  bool current_ = false;    // the last pass went through every place at the trees' version
  std::uint64_t passVersion_ = 0;  // the trees' version the last whole pass saw
  std::atomic<std::int64_t> pending_{0};  // files of the pass under way still to read
  ContentStore::Stats stats_;  // the store's figures as noteStats last took them
  std::atomic<std::int64_t> readSinceStats_{0};  // files put since

  PassCounters counts_;

  std::thread thread_;
};
