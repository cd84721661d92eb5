#include "index/quick_index.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <utility>

#include "core/cancel.h"
#include "index/index_snapshot.h"
#include "index/tree_scan.h"
#include "platform/paths.h"
#include "platform/whole_computer.h"

namespace {

using namespace std::chrono_literals;

// How long the applier waits for notices when nothing else asks for it; a
// search or a finished scan wakes it at once.
constexpr int kIdleWaitMs = 500;
// A search waits this long for notices already queued to be applied, then
// walks the disk instead: the applier is busy with a long refresh.
constexpr auto kQueuedNoticesWait = 300ms;
constexpr int kScanThreads = 8;
constexpr size_t kDeferredLimit = 10000;
// The longest wait between tries to watch folders that were refused.
constexpr auto kLongestRetry = std::chrono::milliseconds(30min);
// More stale folders than this in a place are tried again by one rescan of
// the place instead of one each.
constexpr size_t kRetryFolders = 64;

enum class PlaceState { building, catchingUp, ready };

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The folder at `elements` below `root`.
std::string pathOf(const std::string& root, const std::vector<std::string_view>& elements) {
  std::string path = root;
  for (std::string_view name : elements) appendElement(path, name);
  return path;
}

// Whether a refreshed node holds anything its old copy did not.
bool changed(const FolderNode& before, const FolderNode& after) {
  return before.stale != after.stale || !before.contents().sameAs(after.contents()) ||
         !std::ranges::equal(before.subs(), after.subs());
}

// Whether `after`, a new copy of `before`, differs only in the entries of
// the folder itself and of its sub-folder `listed`: every folder below
// those two is the same node as before.
bool onlyListingsDiffer(const FolderNode& before, const FolderNode& after, std::string_view listed) {
  if (before.stale != after.stale || before.subs().size() != after.subs().size()) return false;
  for (size_t i = 0; i < before.subs().size(); ++i) {
    const FolderNode& a = *before.subs()[i];
    const FolderNode& b = *after.subs()[i];
    if (&a == &b) continue;
    if (a.name() != listed || b.name() != listed || a.stale != b.stale || !std::ranges::equal(a.subs(), b.subs()))
      return false;
  }
  return true;
}

}  // namespace

struct QuickIndex::Place {
  Place(std::string root, bool watched, bool leavesOut)
      : root(std::move(root)), leavesOut(leavesOut), watched(watched) {}

  // Of the mount points the whole computer leaves out, those below the
  // root that it leaves out, sorted.
  std::vector<std::string> leftOut(const std::vector<std::string>& mounted) const {
    std::vector<std::string> out;
    if (!leavesOut) return out;
    for (const std::string& point : mounted) {
      const auto below = relativeElements(root, point, false);
      if (below && !below->empty()) out.push_back(point);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  const std::string root;
  const bool leavesOut;  // part of the whole computer: leaves out what it leaves out
  // Changed by the applier alone, holding mu_ once the place is in places_.
  bool watched;  // the feed watches it; else its tree is never trusted
  NodePtr tree;  // nullptr until first built
  PlaceState state = PlaceState::building;
  // Scans of it queued or under way. Its notices wait in `deferred` until
  // the last of them is in place: applied sooner, a notice's fresh listing
  // could be overwritten by the older one of a scan still running.
  int pendingScans = 0;
  std::vector<FolderChange> deferred;
};

// Made by the applier and fixed before it is queued, but for `cancel`
// (thread-safe) and `result`, which the scanner sets before handing the
// job back through scanned_.
struct QuickIndex::ScanJob {
  std::shared_ptr<Place> place;
  std::string folder;  // the place's root or a folder below it
  NodePtr old;         // its earlier copy, or nullptr
  bool lowPriority = false;
  Cancellation cancel;
  NodePtr result;  // nullptr when the folder could not be listed
};

QuickIndex::QuickIndex(std::unique_ptr<ChangeFeed> feed, std::string indexFile,
                       std::chrono::milliseconds retry, size_t keptChanges)
    : feed_(std::move(feed)),
      firstRetry_(retry),
      keptChanges_(keptChanges),
      store_(std::move(indexFile), [this] { return content(); }),
      retryDelay_(retry),
      nextRetry_(std::chrono::steady_clock::now() + retry) {
  applier_ = std::thread([this] { applyLoop(); });
  scanner_ = std::thread([this] { scanLoop(); });
}

QuickIndex::~QuickIndex() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    if (scanning_) scanning_->cancel.cancel();
  }
  cond_.notify_all();
  feed_->wake();
  applier_.join();
  scanner_.join();
}

void QuickIndex::setPlaces(const std::vector<std::string>& roots, bool wholeComputer) {
  {
    std::lock_guard lock(mu_);
    wantedRoots_ = roots;
    wantedWhole_ = wholeComputer && !roots.empty();
    placesChanged_ = true;
  }
  feed_->wake();
}

IndexStatus QuickIndex::status() const {
  std::lock_guard lock(mu_);
  IndexStatus out;
  out.updatedMs = updatedMs_;
  out.version = version_;
  out.pending =
      pendingNotices_ + static_cast<std::int64_t>(jobs_.size() + scanned_.size()) + (scanning_ ? 1 : 0);
  if (placesChanged_ || takingPlaces_) ++out.pending;
  // The places asked for, which the applier may not have taken yet.
  out.roots = wantedRoots_;
  out.wholeComputer = wantedWhole_;
  bool building = placesChanged_ || takingPlaces_, catchingUp = false;
  for (const auto& place : places_) {
    if (place->tree) out.entries += place->tree->total;
    if (place->tree) out.unreadable += place->tree->unreadable;
    out.pending += static_cast<std::int64_t>(place->deferred.size());
    building = building || place->state == PlaceState::building;
    catchingUp = catchingUp || place->state == PlaceState::catchingUp;
  }
  out.state = wantedRoots_.empty() ? "off" : building ? "building" : catchingUp ? "catching-up" : "ready";
  return out;
}

TreeChanges QuickIndex::changesSince(std::uint64_t version) const {
  std::lock_guard lock(mu_);
  TreeChanges out;
  out.version = version_;
  if (version < changesFrom_) {
    out.complete = false;
    return out;
  }
  const auto first = std::upper_bound(changes_.begin(), changes_.end(), version,
                                      [](std::uint64_t v, const auto& change) { return v < change.first; });
  for (auto it = first; it != changes_.end(); ++it) out.changes.push_back(it->second);
  return out;
}

bool QuickIndex::applyQueuedNotices(std::unique_lock<std::mutex>& lock) {
  const std::uint64_t wanted = ++noticesAsked_;
  feed_->wake();
  return cond_.wait_for(lock, kQueuedNoticesWait, [&] { return noticesApplied_ >= wanted || stopping_; }) &&
         !stopping_;
}

std::vector<std::string> QuickIndex::mountedLeftOut() const {
  {
    std::lock_guard lock(mu_);
    if (!wantedWhole_) return {};
  }
  return wholeComputerLeftOut();
}

std::optional<IndexedFolders> QuickIndex::foldersFor(const std::vector<std::string>& roots) {
  const std::vector<std::string> mounted = mountedLeftOut();
  std::unique_lock lock(mu_);
  if (roots.empty() || places_.empty() || !applyQueuedNotices(lock)) return std::nullopt;
  std::vector<SnapshotRoot> found;
  std::vector<std::string> fromDisk;
  bool catchingUp = false;
  for (const std::string& root : roots) {
    const FolderNode* node = nullptr;
    for (const auto& place : places_) {
      const bool answers =
          place->tree && (place->state == PlaceState::catchingUp || place->pendingScans == 0);
      node = answers ? answeringFolder(place->root, *place->tree, root) : nullptr;
      if (!node) continue;
      found.push_back({root, place->tree, node});
      for (std::string& point : place->leftOut(mounted))
        if (relativeElements(root, point, false)) fromDisk.push_back(std::move(point));
      catchingUp = catchingUp || place->state == PlaceState::catchingUp;
      break;
    }
    if (!node) return std::nullopt;
  }
  return IndexedFolders{makeIndexSnapshot(std::move(found), std::move(fromDisk)), catchingUp, nullptr};
}

bool QuickIndex::readyFor(const std::vector<std::string>& roots) {
  const std::vector<std::string> mounted = mountedLeftOut();
  std::unique_lock lock(mu_);
  if (roots.empty() || places_.empty() || !applyQueuedNotices(lock)) return false;
  return std::all_of(roots.begin(), roots.end(), [&](const std::string& root) {
    return std::any_of(places_.begin(), places_.end(), [&](const auto& place) {
      if (!place->tree || place->state != PlaceState::ready || place->pendingScans != 0 ||
          !answeringFolder(place->root, *place->tree, root))
        return false;
      const std::vector<std::string> leftOut = place->leftOut(mounted);
      return std::none_of(leftOut.begin(), leftOut.end(),
                          [&](const std::string& point) { return relativeElements(root, point, false); });
    });
  });
}

bool QuickIndex::save() { return store_.save(); }

IndexContent QuickIndex::content() const {
  std::lock_guard lock(mu_);
  IndexContent out{{}, version_, changedAt_};
  for (const auto& place : places_)
    if (place->tree) out.places.push_back({place->root, place->tree});
  return out;
}

WatchStart QuickIndex::watchFolder(const std::string& folder, const DirHandle* opened) {
  return feed_->watchFolder(folder, opened);
}

void QuickIndex::applyLoop() {
  saved_ = std::async(std::launch::async, [this] {
    std::vector<SavedPlace> places = store_.load();
    feed_->wake();
    return places;
  });
  for (;;) {
    std::uint64_t asked;
    bool work;
    {
      std::lock_guard lock(mu_);
      if (stopping_) return;
      asked = noticesAsked_;
      work = placesChanged_ || !scanned_.empty();
    }
    takePlaces();
    adoptSaved();
    installScans();
    std::vector<FolderChange> changes = feed_->wait(work || asked > noticesApplied_ ? 0 : kIdleWaitMs);
    // Everything queued by now is applied before the searches waiting for
    // it go on.
    while (!changes.empty()) {
      {
        std::lock_guard lock(mu_);
        pendingNotices_ = static_cast<std::int64_t>(changes.size());
      }
      applyChanges(changes);
      changes = feed_->wait(0);
    }
    {
      std::lock_guard lock(mu_);
      pendingNotices_ = 0;
      noticesApplied_ = std::max(noticesApplied_, asked);
    }
    cond_.notify_all();
    store_.saveWhenSettled();
    retryUnwatched();
  }
}

void QuickIndex::takePlaces() {
  std::vector<std::string> wanted;
  bool whole;
  {
    std::lock_guard lock(mu_);
    if (!placesChanged_) return;
    placesChanged_ = false;
    takingPlaces_ = true;
    wanted = wantedRoots_;
    whole = wantedWhole_;
  }
  std::vector<std::shared_ptr<Place>> kept;
  for (const auto& place : places_) {
    if (place->leavesOut == whole && std::find(wanted.begin(), wanted.end(), place->root) != wanted.end()) {
      kept.push_back(place);
      continue;
    }
    std::lock_guard watchLock(watchMu_);
    feed_->forgetPlace(place->root);
  }
  std::vector<std::shared_ptr<ScanJob>> added;
  for (const std::string& root : wanted) {
    if (std::any_of(kept.begin(), kept.end(), [&](const auto& p) { return p->root == root; })) continue;
    std::string error;
    bool watched;
    {
      std::lock_guard watchLock(watchMu_);
      watched = feed_->watchPlace(root, error);
    }
    auto place = std::make_shared<Place>(root, watched, whole);
    place->pendingScans = 1;
    kept.push_back(place);
    auto job = std::make_shared<ScanJob>();
    job->place = place;
    job->folder = root;
    // Nobody waits for it: a first build yields to the user's work too.
    job->lowPriority = true;
    added.push_back(std::move(job));
  }
  {
    std::lock_guard lock(mu_);
    for (const auto& job : jobs_)
      if (std::find(kept.begin(), kept.end(), job->place) == kept.end()) job->cancel.cancel();
    std::erase_if(jobs_, [](const auto& job) { return job->cancel.cancelled(); });
    if (scanning_ && std::find(kept.begin(), kept.end(), scanning_->place) == kept.end())
      scanning_->cancel.cancel();
    places_ = std::move(kept);
    jobs_.insert(jobs_.end(), added.begin(), added.end());
    takingPlaces_ = false;
  }
  cond_.notify_all();
}

void QuickIndex::adoptSaved() {
  using namespace std::chrono_literals;
  if (!saved_.valid() || saved_.wait_for(0s) != std::future_status::ready) return;
  const std::vector<SavedPlace> saved = saved_.get();
  std::lock_guard lock(mu_);
  for (const auto& place : places_) {
    if (place->tree || place->state != PlaceState::building) continue;
    const auto found =
        std::find_if(saved.begin(), saved.end(), [&](const SavedPlace& s) { return s.root == place->root; });
    if (found == saved.end()) continue;
    // Answered from the saved copy until the walk has checked it.
    place->tree = found->tree;
    place->state = PlaceState::catchingUp;
  }
}

void QuickIndex::scanLoop() {
  for (;;) {
    std::shared_ptr<ScanJob> job;
    {
      std::unique_lock lock(mu_);
      cond_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = jobs_.front();
      jobs_.erase(jobs_.begin());
      scanning_ = job;
    }
    ScanOptions options = scanOptions(*job->place, job->lowPriority);
    options.threads = kScanThreads;
    options.cancel = &job->cancel;
    const std::string name = job->folder == job->place->root ? job->folder : baseName(job->folder);
    job->result = scanTree(job->folder, name, job->old.get(), options);
    {
      std::lock_guard lock(mu_);
      scanning_.reset();
      if (!job->cancel.cancelled()) scanned_.push_back(job);
    }
    feed_->wake();
  }
}

ScanOptions QuickIndex::scanOptions(const Place& place, bool lowPriority) {
  ScanOptions options;
  options.lowPriority = lowPriority;
  options.leaveOut = place.leftOut(mountedLeftOut());
  options.beforeListing = [this](const std::string& folder, const DirHandle* opened) {
    return watchFolder(folder, opened);
  };
  return options;
}

void QuickIndex::publish(Place& place, NodePtr tree, bool counts) {
  // Found before taking the lock: only the applier changes the trees.
  std::vector<TreeChange> changes;
  const bool kept = !counts || diffTrees(place.tree.get(), tree.get(), place.root, keptChanges_, changes);
  std::lock_guard lock(mu_);
  place.tree = std::move(tree);
  updatedMs_ = nowMs();
  if (!counts) return;
  ++version_;
  changedAt_ = std::chrono::steady_clock::now();
  if (!kept) {
    changes_.clear();
    changesFrom_ = version_;
    return;
  }
  for (TreeChange& change : changes) changes_.emplace_back(version_, std::move(change));
  // The oldest versions' changes go first, each version's all at once.
  while (changes_.size() > keptChanges_) {
    changesFrom_ = changes_.front().first;
    while (!changes_.empty() && changes_.front().first == changesFrom_) changes_.pop_front();
  }
}

void QuickIndex::installScans() {
  std::vector<std::shared_ptr<ScanJob>> done;
  {
    std::lock_guard lock(mu_);
    done.swap(scanned_);
  }
  for (const auto& job : done) {
    Place& place = *job->place;
    if (std::find(places_.begin(), places_.end(), job->place) == places_.end()) continue;
    if (job->folder == place.root) {
      NodePtr tree = job->result;
      if (tree && !place.watched) {
        // Built all the same, but never trusted to answer a search.
        tree = tree->staleCopy();
      }
      publish(place, std::move(tree));
    } else if (place.tree) {
      const auto elements = relativeElements(place.root, job->folder, false);
      if (elements) publish(place, replaceNode(place.tree, *elements, job->result));
    }
    std::vector<FolderChange> deferred;
    {
      std::lock_guard lock(mu_);
      // Built, even when its root could not be listed (gone, refused): a
      // search of it walks, and a notice of it has it built again.
      place.state = PlaceState::ready;
      if (--place.pendingScans == 0) deferred.swap(place.deferred);
    }
    // A rescanned folder's own record in its parent may have changed too.
    if (job->folder != place.root && place.tree) refresh(job->place, job->folder);
    // Its own: another place that holds the same folders had them too.
    applyChanges(deferred, &place);
  }
}

void QuickIndex::defer(Place& place, const FolderChange& change) {
  std::lock_guard lock(mu_);
  // Past a bound, one rescan of the whole place costs less than the
  // notices, and it keeps a flood from growing the list without end.
  const bool wholePlace = !place.deferred.empty() && place.deferred.front().folder == place.root &&
                          place.deferred.front().what == FolderChange::What::everything;
  if (wholePlace) return;
  if (place.deferred.size() >= kDeferredLimit) {
    place.deferred.assign(1, {place.root, FolderChange::What::everything});
  } else {
    place.deferred.push_back(change);
  }
}

namespace {

// The deepest folder at or above `elements` that the tree holds, as the
// number of elements leading to it.
size_t deepestKnown(const FolderNode& tree, const std::vector<std::string_view>& elements) {
  const FolderNode* node = &tree;
  size_t depth = 0;
  for (; depth < elements.size(); ++depth) {
    node = node->child(elements[depth]);
    if (!node) break;
  }
  return depth;
}

// The elements below `root` of the deepest folder at or above `folder`
// that the tree holds (viewing `folder`): a folder the index does not hold
// yet comes with its parent's listing.
std::vector<std::string_view> knownElements(const std::string& root, const FolderNode& tree,
                                            const std::string& folder) {
  auto elements = *relativeElements(root, folder, false);
  elements.resize(deepestKnown(tree, elements));
  return elements;
}

}  // namespace

void QuickIndex::applyChanges(const std::vector<FolderChange>& changes, const Place* only) {
  // The folders listed for these changes, by place.
  std::map<const Place*, std::set<std::string>> listed;
  for (const FolderChange& reported : changes) {
    for (const auto& place : places_) {
      if (only && place.get() != only) continue;
      // A folder above the place that may have changed whole (a file
      // system mounted on it) takes the place with it; the notices name
      // only the outermost such folder.
      const bool above = reported.what == FolderChange::What::everything &&
                         relativeElements(reported.folder, place->root, false);
      const FolderChange change = above ? FolderChange{place->root, reported.what} : reported;
      if (!relativeElements(place->root, change.folder, false)) continue;
      if (place->pendingScans > 0) {
        defer(*place, change);
      } else if (!place->tree) {
        // Its root could not be listed: the notice says it may be back.
        queueScan(place, place->root, nullptr, {});
      } else if (change.what == FolderChange::What::everything) {
        markStale(place, change.folder);
      } else {
        refresh(place, change.folder, &listed[place.get()]);
      }
    }
    std::lock_guard lock(mu_);
    if (pendingNotices_ > 0) --pendingNotices_;
  }
}

void QuickIndex::refresh(const std::shared_ptr<Place>& shared, const std::string& folder,
                         std::set<std::string>* listed) {
  Place& place = *shared;
  auto elements = knownElements(place.root, *place.tree, folder);
  ScanOptions options = scanOptions(place, false);
  options.threads = 1;
  options.deep = false;
  // The folder's own record in its parent changes with its entries (its
  // times) without a notice of its own, so the parent is listed as well,
  // unless it was listed for the same batch of changes already: every
  // change of a batch was made before its first listing.
  options.alwaysList = pathOf(place.root, elements);
  const std::string parent =
      elements.empty() ? std::string() : pathOf(place.root, {elements.begin(), elements.end() - 1});
  const bool parentListed = !elements.empty() && listed && listed->contains(parent);
  if (listed && listed->contains(options.alwaysList) && (elements.empty() || parentListed)) return;
  if (listed) {
    listed->insert(options.alwaysList);
    if (!elements.empty()) listed->insert(parent);
  }
  const bool hasParent = !elements.empty() && !parentListed;
  const std::string listedName = hasParent ? std::string(elements.back()) : std::string();
  if (hasParent) elements.pop_back();
  const FolderNode* old = findNode(*place.tree, elements, false);
  NodePtr fresh = scanTree(pathOf(place.root, elements), std::string(old->name()), old, options);
  if (fresh && !changed(*old, *fresh)) return;
  if (elements.empty() && !fresh) {
    // The place's root went away: rebuilt, and walked meanwhile.
    markStale(shared, place.root);
    return;
  }
  // Every save changes the entries of the index file's folder and that
  // folder's record in its parent; readers of the saved file list those
  // two folders themselves, so such a change alone needs no save.
  const bool onlyOwnSave = hasParent && options.alwaysList == store_.folder() && fresh &&
                           onlyListingsDiffer(*old, *fresh, listedName);
  publish(place, replaceNode(place.tree, elements, std::move(fresh)), !onlyOwnSave);
}

namespace {

// The topmost stale folders at and below `node`, which lies at `path`;
// stops looking once there are more than `limit`.
void collectStale(const FolderNode& node, const std::string& path, size_t limit,
                  std::vector<std::string>& out) {
  if (!node.staleBelow || out.size() > limit) return;
  if (node.stale) {
    out.push_back(path);
    return;
  }
  for (const NodePtr& sub : node.subs()) {
    std::string below = path;
    appendElement(below, sub->name());
    collectStale(*sub, below, limit, out);
  }
}

}  // namespace

// A folder that could not be watched stays stale, walked by every search,
// until a notice about its parent has it listed again. Refused for the
// system's limit of watches, it may be watchable once other watches end.
// A place that could not be watched at all (its folder missing at the
// start) is built anew once it is.
void QuickIndex::retryUnwatched() {
  const auto now = std::chrono::steady_clock::now();
  if (now < nextRetry_) return;
  bool refused = false;
  for (const auto& place : places_) {
    if (place->watched || place->pendingScans > 0) continue;
    std::string error;
    bool watched;
    {
      std::lock_guard watchLock(watchMu_);
      watched = feed_->watchPlace(place->root, error);
    }
    refused = refused || !watched;
    if (!watched) continue;
    {
      std::lock_guard lock(mu_);
      place->watched = true;
    }
    queueScan(place, place->root, nullptr, {});
  }
  std::vector<std::pair<std::shared_ptr<Place>, std::vector<std::string>>> retries;
  {
    std::lock_guard lock(mu_);
    for (const auto& place : places_) {
      if (!place->tree || place->pendingScans > 0 || place->state != PlaceState::ready || !place->watched)
        continue;
      std::vector<std::string> stale;
      collectStale(*place->tree, place->root, kRetryFolders, stale);
      if (stale.size() > kRetryFolders) stale.assign(1, place->root);
      if (!stale.empty()) retries.emplace_back(place, std::move(stale));
    }
  }
  retryDelay_ = retries.empty() && !refused ? firstRetry_ : std::min(retryDelay_ * 2, kLongestRetry);
  nextRetry_ = now + retryDelay_;
  for (const auto& [place, folders] : retries)
    for (const std::string& folder : folders) markStale(place, folder);
}

void QuickIndex::markStale(const std::shared_ptr<Place>& shared, const std::string& folder) {
  Place& place = *shared;
  const auto elements = knownElements(place.root, *place.tree, folder);
  const FolderNode* old = findNode(*place.tree, elements, false);
  queueScan(shared, pathOf(place.root, elements), old->staleCopy(), elements);
}

void QuickIndex::queueScan(const std::shared_ptr<Place>& shared, const std::string& folder, NodePtr marked,
                           const std::vector<std::string_view>& elements) {
  Place& place = *shared;
  auto job = std::make_shared<ScanJob>();
  job->place = shared;
  job->folder = folder;
  job->old = marked;
  job->lowPriority = true;
  {
    std::lock_guard lock(mu_);
    if (marked) place.tree = replaceNode(place.tree, elements, std::move(marked));
    ++place.pendingScans;
    jobs_.push_back(std::move(job));
  }
  cond_.notify_all();
}
