#include "index/content_indexer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "index/content_store.h"
#include "platform/dirlist.h"
#include "platform/file_ops.h"
#include "platform/file_reader.h"
#include "platform/paths.h"
#include "platform/thread_priority.h"
#include "search/document_content.h"
#include "search/walked_entry.h"
#include "search/work_stack.h"

namespace {

using Clock = std::chrono::steady_clock;

// How often the trees' version is looked at: a change is in the index
// within this and the reading of what it changed.
constexpr auto kFollowEvery = std::chrono::milliseconds(50);
// Changes are saved once none has come for this long, not after each: a
// file being written sends notices for as long as it is written.
constexpr auto kSettle = std::chrono::seconds(2);
// Readers of one batch, as many as the quick index's scan takes, at the
// same low priority: taking a file's grams costs more processor time than
// reading it, and threads at a nice value of 10 (the idle I/O class) take
// only what nothing else wants.
constexpr int kReaders = 8;
// As the walk reads a file.
constexpr size_t kReadBytes = 256 * 1024;

struct ReadJob {
  std::string path;
  ContentKind kind;
  ContentStamp stamp;
};

ContentStamp stampOf(const FileInfo& info) { return {info.size, info.modifiedMs}; }

std::uint64_t pathKey(std::string_view path) { return std::hash<std::string_view>()(path); }

// Files that could not be read as they are listed (refused, a document
// that cannot be read whole): tried again only once they change, not at
// every pass. Keyed by a hash of the path and kind; a collision at worst
// has a file read again.
class FailedReads {
 public:
  bool has(const std::string& path, ContentKind kind, const ContentStamp& stamp) const {
    std::lock_guard lock(mu_);
    const auto found = failed_.find(key(path, kind));
    return found != failed_.end() && found->second == stamp;
  }
  void add(const std::string& path, ContentKind kind, const ContentStamp& stamp) {
    std::lock_guard lock(mu_);
    if (failed_.size() >= kKept) failed_.clear();
    failed_[key(path, kind)] = stamp;
  }

 private:
  // Enough for every unreadable file of a large tree, and little memory.
  static constexpr size_t kKept = 100000;
  static std::uint64_t key(const std::string& path, ContentKind kind) {
    return pathKey(path) * 2 + static_cast<std::uint64_t>(kind);
  }
  mutable std::mutex mu_;
  std::unordered_map<std::uint64_t, ContentStamp> failed_;
};

// The file's information now, as its folder's listing would give it.
bool stillStamped(const std::string& path, const ContentStamp& stamp) {
  FileInfo now;
  return pathEntryInfo(path, now) && stampOf(now) == stamp;
}

// The grams of the first `size` bytes, as the walk reads them; false when
// the file could not be read to there or `stop` fired.
bool collectBytes(const std::string& path, std::int64_t size, const Cancellation& stop, GramCollector& grams,
                  std::vector<char>& buffer) {
  std::optional<FileReader> file = FileReader::open(path);
  if (!file) return false;
  std::int64_t left = size;
  while (left > 0) {
    if (stop.cancelled()) return false;
    const std::int64_t got = file->read(buffer.data(), static_cast<size_t>(std::min<std::int64_t>(left, kReadBytes)));
    if (got < 0) return false;
    if (got == 0) break;
    grams.addBytes({buffer.data(), static_cast<size_t>(got)});
    left -= got;
  }
  grams.endBytes();
  return true;
}

// The grams of a document's text, as documentContains reads it; false
// unless it was read to its end (a PDF that ran out of time would be
// wrongly known as holding less).
bool collectText(const std::string& path, const Cancellation& stop, GramCollector& grams) {
  return forEachDocumentText(path, stop, [&](std::string_view text, const std::function<std::string()>&) {
           grams.addParagraph(text);
           return true;
         }) == DocumentTextStatus::complete;
}

// Reads one file and records its grams (true), unless it is not as the
// tree listed it, or changes while it is read: a change on its way sends a
// notice that brings it back.
bool readInto(ContentStore& store, FailedReads& failed, const ReadJob& job, const Cancellation& stop,
              GramCollector& grams, std::vector<char>& buffer) {
  if (!stillStamped(job.path, job.stamp)) return false;
  grams.clear();
  const bool read = job.kind == ContentKind::bytes ? collectBytes(job.path, job.stamp.size, stop, grams, buffer)
                                                   : collectText(job.path, stop, grams);
  if (!stillStamped(job.path, job.stamp) || stop.cancelled()) return false;
  if (!read) {
    failed.add(job.path, job.kind, job.stamp);
    return false;
  }
  store.put(job.path, job.kind, job.stamp, grams.grams(), grams.textBytes());
  return true;
}

// What one pass works with, the follower thread's own.
struct PassContext {
  ContentStore& store;
  FailedReads& failed;
  const std::string& ownFolder;  // the store's, whose files are not indexed
  const Cancellation& stop;
  std::atomic<std::int64_t>& pending;  // files found to read, not yet read
  std::atomic<std::int64_t>& read;     // files read and put since the store's figures were taken
  PassCounters& counts;
};

// One pass's walk of trees or folders: the readers list the folders and
// read the files that need it as they go, each file handed to whichever
// reader is free (a folder of large photos must not hold one reader while
// the others wait; a build in batches, each waiting for its slowest file,
// took eight times as long).
class TreePass {
 public:
  explicit TreePass(const PassContext& context)
      : store_(context.store),
        failed_(context.failed),
        ownFolder_(context.ownFolder),
        stop_(context.stop),
        pending_(context.pending),
        read_(context.read),
        counts_(context.counts) {}

  // Every file at and below `root`.
  void walk(const FolderSource& source, const std::string& root) { walk(source, {{root, true, std::nullopt}}); }
  // The files of each folder of `folders`, and below those of `subtrees`.
  void walk(const FolderSource& source, const std::vector<std::string>& folders,
            const std::vector<std::string>& subtrees) {
    std::vector<Work> first;
    for (const std::string& folder : folders) first.push_back({folder, false, std::nullopt});
    for (const std::string& folder : subtrees) first.push_back({folder, true, std::nullopt});
    if (!first.empty()) walk(source, std::move(first));
  }

  // Once the walks are done.
  void sortSeen() { std::sort(seen_.begin(), seen_.end()); }
  bool seen(std::string_view path) const { return std::binary_search(seen_.begin(), seen_.end(), pathKey(path)); }
  bool changed() const { return changed_.load(); }

 private:
  // A folder to list (and with `deep` its sub-folders), or (with `job`) a
  // file to read.
  struct Work {
    std::string path;
    bool deep = false;
    std::optional<ReadJob> job;
  };

  void walk(const FolderSource& source, std::vector<Work> first) {
    WorkStack<Work> work(std::move(first), &stop_);
    onThreads(kReaders, [&] {
      lowerThreadPriority();
      GramCollector grams;
      std::vector<char> buffer(kReadBytes);
      std::vector<std::uint64_t> seen;
      work.workThrough([&](Work& item, std::vector<Work>& found) {
        if (item.job) {
          if (readInto(store_, failed_, *item.job, stop_, grams, buffer)) read_.fetch_add(1);
          pending_.fetch_sub(1);
        } else {
          list(source, item, found, seen);
        }
      });
      // What a cancelled walk left queued is never read.
      std::lock_guard lock(seenMu_);
      seen_.insert(seen_.end(), seen.begin(), seen.end());
    });
  }

  void list(const FolderSource& source, const Work& folder, std::vector<Work>& found,
            std::vector<std::uint64_t>& seen) {
    const std::unique_ptr<FolderEntries> listing = source.open(folder.path, nullptr);
    // A file system that the index leaves out is read from the disk by
    // the snapshot, and by every search: none of it is indexed.
    if (!listing || listing->handle()) return;
    std::string path;
    for (size_t i = 0; i < listing->size(); ++i) {
      path = folder.path;
      if (path.back() != pathSeparator()) path += pathSeparator();
      path += listing->name(i);
      const EntryKind kind = listing->kind(i);
      FileInfo info;
      bool haveInfo = walkNeedsInfo(kind) && listing->info(i, info);
      const WalkedAs as = walkedAs(kind, haveInfo ? &info : nullptr);
      if (as == WalkedAs::folder && folder.deep) found.push_back({path, true, std::nullopt});
      if (as != WalkedAs::other || (!haveInfo && !listing->info(i, info))) continue;
      seen.push_back(pathKey(path));
      if (parentPath(path) == ownFolder_) continue;  // the store's own files, changed by every save
      const ContentStamp stamp = stampOf(info);
      counts_.filesCompared.fetch_add(1, std::memory_order_relaxed);
      if (info.size <= kMaxContentIndexedSize) consider(path, ContentKind::bytes, stamp, found);
      if (isTextDocument(path)) consider(path, ContentKind::text, stamp, found);
    }
  }

  void consider(const std::string& path, ContentKind kind, const ContentStamp& stamp, std::vector<Work>& found) {
    if (store_.stampOf(path, kind) == stamp || failed_.has(path, kind, stamp)) return;
    changed_.store(true);
    pending_.fetch_add(1);
    found.push_back({path, false, ReadJob{path, kind, stamp}});
  }

  ContentStore& store_;
  FailedReads& failed_;
  const std::string& ownFolder_;
  const Cancellation& stop_;
  std::atomic<std::int64_t>& pending_;
  std::atomic<std::int64_t>& read_;
  PassCounters& counts_;
  std::mutex seenMu_;
  // Every file listed, by a hash of its path (8 bytes a file, where a set
  // of paths took some hundred): a collision keeps a vanished file's
  // entry, which no search consults (none lists it).
  std::vector<std::uint64_t> seen_;
  std::atomic<bool> changed_{false};
};

bool isUnderAny(std::string_view path, const std::vector<std::string>& roots) {
  return std::any_of(roots.begin(), roots.end(), [&](const std::string& root) { return isAtOrBelow(path, root); });
}

// What the follower knows of the trees between passes.
struct Followed {
  std::uint64_t version = 0;        // the trees' changes up to this one are in the store
  std::vector<std::string> roots;   // the places as the last pass saw them
  std::set<std::string> wholeDue;   // places whose every file is to be gone through
  // Changes of places that could not be walked when they came, oldest
  // first, for when they can.
  std::map<std::string, std::vector<TreeChange>> held;
  bool sweep = false;               // the places changed: what lies in none is to be forgotten
  bool whole = false;               // the last pass went through every place
};

struct PassOutcome {
  bool whole = false;    // every place was walked
  bool changed = false;  // the store was changed
};

// One place's changes, as the folders to go through.
struct PlaceChanges {
  std::vector<std::string> folders;   // their own files
  std::vector<std::string> subtrees;  // every file below
  bool forgot = false;                // files were forgotten
};

// Forgets what the changes say is gone and gives the folders to go
// through; a folder or subtree named more than once is gone through once.
PlaceChanges applyGone(ContentStore& store, const std::vector<TreeChange>& changes, const std::string& root) {
  std::set<std::string> folders, subtrees;
  bool forgot = false;
  for (const TreeChange& change : changes) {
    if (!isAtOrBelow(change.path, root)) continue;
    switch (change.what) {
      case TreeChange::What::files: folders.insert(change.path); break;
      case TreeChange::What::subtree: subtrees.insert(change.path); break;
      case TreeChange::What::fileGone: store.remove(change.path); break;
      case TreeChange::What::subtreeGone: store.removeBelow(change.path); break;
    }
    forgot = forgot || change.what == TreeChange::What::fileGone || change.what == TreeChange::What::subtreeGone;
  }
  for (const std::string& subtree : subtrees) folders.erase(subtree);
  return {{folders.begin(), folders.end()}, {subtrees.begin(), subtrees.end()}, forgot};
}

// Keeps a place's changes for when it can be walked; past as many as the
// quick index keeps, it is gone through whole instead.
void hold(Followed& followed, const std::string& root, const std::vector<TreeChange>& changes) {
  std::vector<TreeChange>& held = followed.held[root];
  for (const TreeChange& change : changes)
    if (isAtOrBelow(change.path, root)) held.push_back(change);
  if (held.size() > kKeptTreeChanges) {
    followed.held.erase(root);
    followed.wholeDue.insert(root);
  }
}

// One pass: the places due whole are gone through whole, the others only
// in the folders the changes name, which are then in the store. A place
// that cannot be walked now (building, catching up, being rescanned)
// keeps what it has, and its changes for when it can be.
PassOutcome follow(QuickIndex& index, const IndexStatus& trees, const TreeChanges& changes, Followed& followed,
                   const PassContext& context) {
  ContentStore& store = context.store;
  const Cancellation& stop = context.stop;
  TreePass pass(context);
  bool gone = false;
  std::vector<std::string> unwalked, walkedWhole;
  for (const std::string& root : trees.roots) {
    if (stop.cancelled()) return {false, pass.changed()};
    const std::optional<IndexedFolders> folders = index.foldersFor({root});
    if (!folders || folders->catchingUp) {
      if (!followed.wholeDue.contains(root)) hold(followed, root, changes.changes);
      unwalked.push_back(root);
      continue;
    }
    std::vector<TreeChange> held;
    if (const auto found = followed.held.find(root); found != followed.held.end()) {
      held = std::move(found->second);
      followed.held.erase(found);
    }
    if (followed.wholeDue.erase(root)) {
      context.counts.wholeWalks.fetch_add(1);
      pass.walk(*folders->folders, root);
      walkedWhole.push_back(root);
      continue;
    }
    held.insert(held.end(), changes.changes.begin(), changes.changes.end());
    const PlaceChanges place = applyGone(store, held, root);
    gone = gone || place.forgot;
    pass.walk(*folders->folders, place.folders, place.subtrees);
  }
  if (stop.cancelled()) return {false, pass.changed()};
  if (!walkedWhole.empty() || followed.sweep) {
    followed.sweep = false;
    pass.sortSeen();
    // What a tree gone through whole no longer lists, or lies in no place
    // indexed, is forgotten; a place not walked this time keeps what it has.
    std::vector<std::string> forgotten;
    store.forEach([&](std::string_view path, ContentKind, ContentStamp) {
      const bool kept = isUnderAny(path, trees.roots) && (!isUnderAny(path, walkedWhole) || pass.seen(path));
      if (!kept && (forgotten.empty() || forgotten.back() != path)) forgotten.emplace_back(path);
    });
    for (const std::string& path : forgotten) store.remove(path);
    gone = gone || !forgotten.empty();
  }
  return {unwalked.empty(), pass.changed() || gone};
}

}  // namespace

ContentIndexer::ContentIndexer(QuickIndex& index, std::string file)
    : index_(index), file_(std::move(file)), thread_([this] { run(); }) {}

ContentIndexer::~ContentIndexer() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    pass_.cancel();
  }
  wake_.notify_all();
  thread_.join();
}

void ContentIndexer::setEnabled(bool on) {
  {
    std::lock_guard lock(mu_);
    wanted_ = on;
    if (!on) pass_.cancel();
  }
  wake_.notify_all();
}

bool ContentIndexer::enabled() const {
  std::lock_guard lock(mu_);
  return wanted_;
}

std::shared_ptr<const ContentLookup> ContentIndexer::lookup() const {
  std::shared_ptr<ContentStore> store;
  {
    std::lock_guard lock(mu_);
    if (wanted_) store = store_;
  }
  return store ? store->lookup() : nullptr;
}

ContentIndexer::PassCounts ContentIndexer::passCounts() const {
  return {counts_.passes.load(), counts_.wholeWalks.load(), counts_.filesCompared.load()};
}

ContentIndexStatus ContentIndexer::status() const {
  std::shared_ptr<ContentStore> store;
  ContentIndexStatus out;
  bool current = false;
  std::uint64_t version = 0;
  {
    std::lock_guard lock(mu_);
    if (!wanted_) return out;
    store = store_;
    current = current_;
    version = passVersion_;
    if (store) {
      // While a pass reads, what it has put so far counts too.
      out.files = stats_.files + readSinceStats_.load();
      out.textBytes = stats_.textBytes;
      out.diskBytes = stats_.diskBytes;
      out.residentBytes = stats_.residentBytes;
    }
  }
  out.pending = pending_.load();
  const IndexStatus trees = index_.status();
  // With no places there is nothing to index: ready at once.
  const bool ready = store && current && version == trees.version &&
                     (trees.state == "ready" || trees.state == "off") && trees.pending == 0;
  out.state = ready ? "ready" : "building";
  return out;
}

void ContentIndexer::noteStats(const ContentStore& store) {
  const ContentStore::Stats stats = store.stats();
  std::lock_guard lock(mu_);
  stats_ = stats;
  readSinceStats_.store(0);
}

bool ContentIndexer::save() {
  std::shared_ptr<ContentStore> store;
  {
    std::lock_guard lock(mu_);
    if (wanted_) store = store_;
  }
  return store && store->save();
}

void ContentIndexer::run() {
  lowerThreadPriority();
  // The store's own folder, whose files every save changes, is not indexed.
  const std::string ownFolder = file_.empty() ? std::string() : parentPath(file_);
  auto failed = std::make_unique<FailedReads>();
  // Nothing followed yet: the first pass goes through every place.
  std::optional<Followed> followed;
  bool unsaved = false;           // a change was made since the last save
  Clock::time_point lastChange;  // of the last change
  // The save under way: it rewrites the whole file, seconds for a large
  // index, so it runs beside the passes instead of holding up the next
  // change. Its figures are taken once it is done.
  std::future<void> saving;
  bool savedSinceStats = false;
  const auto savingDone = [&] {
    return !saving.valid() || saving.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };
  std::unique_lock lock(mu_);
  while (!stopping_) {
    // Off, with nothing left to give back, there is nothing to follow until
    // it is turned on: the thread sleeps instead of waking 20 times a second.
    if (!wanted_ && !store_) {
      wake_.wait(lock, [&] { return stopping_ || wanted_; });
    } else {
      wake_.wait_for(lock, kFollowEvery);
    }
    if (stopping_) break;
    if (!wanted_) {
      if (!store_) continue;
      // Turned off: the room it took is given back, once a save under way
      // has written what it would.
      if (saving.valid()) {
        lock.unlock();
        saving.wait();
        lock.lock();
      }
      store_.reset();
      stats_ = {};
      current_ = false;
      followed.reset();
      unsaved = false;
      failed = std::make_unique<FailedReads>();
      lock.unlock();
      if (!file_.empty()) removeTree(file_);
      lock.lock();
      continue;
    }
    if (!store_) {
      lock.unlock();
      auto store = std::make_shared<ContentStore>(file_);
      noteStats(*store);
      lock.lock();
      store_ = std::move(store);
    }
    const std::shared_ptr<ContentStore> store = store_;
    pass_ = Cancellation();
    const Cancellation stop = pass_;
    lock.unlock();

    // The status first: the changes then reach at least its version.
    const IndexStatus trees = index_.status();
    TreeChanges changes = index_.changesSince(followed ? followed->version : 0);
    const bool opened = !followed;
    if (opened) followed.emplace();
    if (opened || followed->roots != trees.roots || !changes.complete) {
      // Places taken or dropped, the store just opened, or changes let go:
      // every place is gone through.
      followed->sweep = followed->sweep || followed->roots != trees.roots;
      followed->roots = trees.roots;
      followed->wholeDue = {trees.roots.begin(), trees.roots.end()};
      followed->held.clear();
      changes.changes.clear();
    }
    const bool due = !followed->whole || !followed->wholeDue.empty() || followed->sweep ||
                     !changes.changes.empty() || changes.version != followed->version;
    bool whole = false, changed = false;
    if (due) {
      const PassOutcome outcome = follow(index_, trees, changes, *followed,
                                         {*store, *failed, ownFolder, stop, pending_, readSinceStats_, counts_});
      whole = outcome.whole;
      changed = outcome.changed;
      counts_.passes.fetch_add(1);
      followed->whole = whole;
      // Cancelled midway: what the changes named may not all be in.
      if (stop.cancelled()) followed.reset();
      else followed->version = changes.version;
    }
    if (changed) {
      unsaved = true;
      lastChange = Clock::now();
      noteStats(*store);
    } else if (unsaved && Clock::now() - lastChange >= kSettle && !stop.cancelled() && savingDone()) {
      saving = std::async(std::launch::async, [store] {
        lowerThreadPriority();
        store->save();
      });
      unsaved = false;
      savedSinceStats = true;
    } else if (savedSinceStats && savingDone()) {
      noteStats(*store);
      savedSinceStats = false;
    }

    lock.lock();
    if (due && !stop.cancelled()) {
      current_ = whole;
      passVersion_ = trees.version;
    }
  }
}

