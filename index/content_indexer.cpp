#include "index/content_indexer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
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

bool isUnder(std::string_view path, const std::string& folder) {
  if (!path.starts_with(folder)) return false;
  return path.size() == folder.size() || folder.ends_with(pathSeparator()) || path[folder.size()] == pathSeparator();
}

// What one pass works with, the follower thread's own.
struct PassContext {
  ContentStore& store;
  FailedReads& failed;
  const std::string& ownFolder;  // the store's, whose files are not indexed
  const Cancellation& stop;
  std::atomic<std::int64_t>& pending;  // files found to read, not yet read
  std::atomic<std::int64_t>& read;     // files read and put since the store's figures were taken
};

// One pass's walk of a tree: the readers list its folders and read the
// files that need it as they go, each file handed to whichever reader is
// free (a folder of large photos must not hold one reader while the
// others wait; a build in batches, each waiting for its slowest file, took
// eight times as long).
class TreePass {
 public:
  explicit TreePass(const PassContext& context)
      : store_(context.store),
        failed_(context.failed),
        ownFolder_(context.ownFolder),
        stop_(context.stop),
        pending_(context.pending),
        read_(context.read) {}

  void walk(const FolderSource& source, const std::string& root) {
    WorkStack<Work> work({{root, std::nullopt}}, &stop_);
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
          list(source, item.path, found, seen);
        }
      });
      // What a cancelled walk left queued is never read.
      std::lock_guard lock(seenMu_);
      seen_.insert(seen_.end(), seen.begin(), seen.end());
    });
  }

  // Once the walks are done.
  void sortSeen() { std::sort(seen_.begin(), seen_.end()); }
  bool seen(std::string_view path) const { return std::binary_search(seen_.begin(), seen_.end(), pathKey(path)); }
  bool changed() const { return changed_.load(); }

 private:
  // A folder to list, or (with `job`) a file to read.
  struct Work {
    std::string path;
    std::optional<ReadJob> job;
  };

  void list(const FolderSource& source, const std::string& folder, std::vector<Work>& found,
            std::vector<std::uint64_t>& seen) {
    const std::unique_ptr<FolderEntries> listing = source.open(folder, nullptr);
    // A file system that the index leaves out is read from the disk by
    // the snapshot, and by every search: none of it is indexed.
    if (!listing || listing->handle()) return;
    std::string path;
    for (size_t i = 0; i < listing->size(); ++i) {
      path = folder;
      if (path.back() != pathSeparator()) path += pathSeparator();
      path += listing->name(i);
      const EntryKind kind = listing->kind(i);
      FileInfo info;
      bool haveInfo = walkNeedsInfo(kind) && listing->info(i, info);
      const WalkedAs as = walkedAs(kind, haveInfo ? &info : nullptr);
      if (as == WalkedAs::folder) found.push_back({path, std::nullopt});
      if (as != WalkedAs::other || (!haveInfo && !listing->info(i, info))) continue;
      seen.push_back(pathKey(path));
      if (parentPath(path) == ownFolder_) continue;  // the store's own files, changed by every save
      const ContentStamp stamp = stampOf(info);
      if (info.size <= kMaxContentIndexedSize) consider(path, ContentKind::bytes, stamp, found);
      if (isTextDocument(path)) consider(path, ContentKind::text, stamp, found);
    }
  }

  void consider(const std::string& path, ContentKind kind, const ContentStamp& stamp, std::vector<Work>& found) {
    if (store_.stampOf(path, kind) == stamp || failed_.has(path, kind, stamp)) return;
    changed_.store(true);
    pending_.fetch_add(1);
    found.push_back({path, ReadJob{path, kind, stamp}});
  }

  ContentStore& store_;
  FailedReads& failed_;
  const std::string& ownFolder_;
  const Cancellation& stop_;
  std::atomic<std::int64_t>& pending_;
  std::atomic<std::int64_t>& read_;
  std::mutex seenMu_;
  // Every file listed, by a hash of its path (8 bytes a file, where a set
  // of paths took some hundred): a collision keeps a vanished file's
  // entry, which no search consults (none lists it).
  std::vector<std::uint64_t> seen_;
  std::atomic<bool> changed_{false};
};

struct PassOutcome {
  bool whole = false;    // every place was walked
  bool changed = false;  // the store was changed
};

// One pass over the trees that the status names: whether it went through
// every place (none was building, catching up or stale), and whether the
// store changed.
PassOutcome reconcile(QuickIndex& index, const IndexStatus& trees, const PassContext& context) {
  ContentStore& store = context.store;
  const Cancellation& stop = context.stop;
  TreePass pass(context);
  std::vector<std::string> unwalked;
  for (const std::string& root : trees.roots) {
    if (stop.cancelled()) return {false, pass.changed()};
    const std::optional<IndexedFolders> folders = index.foldersFor({root});
    if (!folders || folders->catchingUp) {
      unwalked.push_back(root);
      continue;
    }
    pass.walk(*folders->folders, root);
  }
  if (stop.cancelled()) return {false, pass.changed()};
  pass.sortSeen();
  // What the trees no longer list, or lies in a place no longer indexed,
  // is forgotten; a place not walked this time keeps what it has.
  std::vector<std::string> gone;
  store.forEach([&](std::string_view path, ContentKind, ContentStamp) {
    if (pass.seen(path)) return;
    for (const std::string& root : unwalked)
      if (isUnder(path, root)) return;
    if (gone.empty() || gone.back() != path) gone.emplace_back(path);
  });
  for (const std::string& path : gone) store.remove(path);
  return {unwalked.empty(), pass.changed() || !gone.empty()};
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
  // The trees as the last whole pass saw them; a pass that could not go
  // through every place is tried again at the next look.
  std::optional<std::pair<std::uint64_t, std::vector<std::string>>> passed;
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
    wake_.wait_for(lock, kFollowEvery);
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
      passed.reset();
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

    const IndexStatus trees = index_.status();
    const bool due = !passed || passed->first != trees.version || passed->second != trees.roots;
    bool whole = false, changed = false;
    if (due) {
      const PassOutcome outcome =
          reconcile(index_, trees, {*store, *failed, ownFolder, stop, pending_, readSinceStats_});
      whole = outcome.whole;
      changed = outcome.changed;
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
      if (whole) passed.emplace(trees.version, trees.roots);
      else passed.reset();
    }
  }
}

