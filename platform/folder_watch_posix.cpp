#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/folder_notices.h"
#include "platform/folder_watch.h"
#include "platform/mount_table.h"
#include "platform/open_path.h"
#include "platform/os_error.h"
#include "platform/paths.h"

namespace {

// Changes to the entries of a watched folder, reported with the entry's
// name. IN_MODIFY covers a size change and the write time that goes with
// it, IN_ATTRIB the other times, the permissions and the owner.
constexpr std::uint32_t kEntryEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_MODIFY;
// IN_EXCL_UNLINK: a file deleted while still open stops reporting its
// writes. Links are refused when the folder is opened (O_NOFOLLOW), which
// IN_DONT_FOLLOW cannot do for the descriptor path the watch is added by.
constexpr std::uint32_t kWatchMask =
    kEntryEvents | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// One read takes many events; a folder that never stops changing cannot
// hold wait() for ever, the rest is read by the next call.
constexpr size_t kReadBuffer = 64 * 1024;
constexpr int kMaxReadsPerWait = 64;
// How often wait() looks for the folders of places whose watch ended: a
// place moved or deleted and made again has nothing watched that would
// tell.
constexpr auto kLostPlaceInterval = std::chrono::seconds(1);
// The system adds the watches of one inotify instance one at a time (41,375
// folders on eight threads took as long as on one, 110 ms; on an instance
// per thread, 28 ms), so the folders are spread over a few instances. A
// user's instances are few (fs.inotify.max_user_instances, often 128) and
// four gave nearly all of eight's gain (a scan with its watches: 140 ms on
// one, 123 on four, 121 on eight).
constexpr size_t kInstances = 4;

// The folder itself, whatever path leads to it: a watch descriptor stands
// for one inode, and a path is right for it only while it leads there.
// The system's device numbers are 32 bits (12 for the major, 20 for the
// minor), which is all a watched path keeps of them.
struct Identity {
  std::uint32_t dev = 0;
  ino_t ino = 0;
  bool operator==(const Identity&) const = default;
};

Identity identityIn(const struct stat& st) { return {static_cast<std::uint32_t>(st.st_dev), st.st_ino}; }

// Which of `count` inotify instances watches the folder: always the same
// for the same folder, so that the system's answer of the descriptor it
// already has tells a folder reached by another path, as with one instance.
size_t instanceOf(const Identity& id, size_t count) {
  const auto mixed = (static_cast<std::uint64_t>(id.ino) ^ (static_cast<std::uint64_t>(id.dev) << 32)) *
                     0x9E3779B97F4A7C15ull;
  return static_cast<size_t>((mixed >> 32) % count);
}

bool identityOf(const std::string& path, Identity& id) {
  const int fd = openPath(path, O_PATH | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  const bool ok = fstat(fd, &st) == 0;
  close(fd);
  if (ok) id = identityIn(st);
  return ok;
}

std::string watchError(const std::string& path) {
  if (errno == ENOSPC)
    return "watch " + path +
           ": the system's limit of watched folders is reached (fs.inotify.max_user_watches)";
  return lastFileError("watch", path);
}

// A watched path: the descriptor of its folder's watch (a folder reached by
// several paths, through a bind mount, has one watch for all of them) and
// the folder it led to when it was watched.
struct Watched {
  int wd = -1;  // -1: none
  Identity id;
};

// The watched paths as a tree of their elements: a large tree has a watch
// per folder, and whole paths kept one by one held every folder's path in
// full, its ancestors' names again and again. Each element is one block
// with its name behind it, its sub-elements one array. Paths are clean and
// absolute ("/" or "/a/b").
class WatchedPaths {
 public:
  struct Node;
  // A node's sub-elements in the order of their names: one block holding
  // their count and then the nodes, so that a node takes one word for them
  // (its block of 32 bytes and a short name then fits the allocator's
  // block of 48, where 40 bytes took 64).
  class Subs {
   public:
    std::size_t size() const { return block_ ? *block_ : 0; }
    Node** begin() const { return block_ ? reinterpret_cast<Node**>(block_ + 1) : nullptr; }
    Node** end() const { return begin() + size(); }
    void insert(Node** at, Node* node) {
      const std::size_t n = size();
      auto* grown = static_cast<std::size_t*>(::operator new(sizeof(std::size_t) + (n + 1) * sizeof(Node*)));
      *grown = n + 1;
      Node** nodes = reinterpret_cast<Node**>(grown + 1);
      Node** past = std::copy(begin(), at, nodes);
      *past = node;
      std::copy(at, end(), past + 1);
      release();
      block_ = grown;
    }
    void erase(Node** at) {
      std::copy(at + 1, end(), at);
      if (--*block_ == 0) release();
    }
    void release() {
      ::operator delete(block_);
      block_ = nullptr;
    }

   private:
    std::size_t* block_ = nullptr;  // the count, then the nodes
  };
  struct Node {
    Node* parent;
    Subs subs;
    ino_t ino;
    int wd;  // -1: not watched, a folder on the way to watched ones
    std::uint32_t dev;

    // NUL-terminated behind the node: no name holds a NUL.
    std::string_view name() const { return reinterpret_cast<const char*>(this + 1); }
    Watched watched() const { return {wd, Identity{dev, ino}}; }
  };
  static_assert(sizeof(Node) == 32, "with its name, within the allocator's block of 48 bytes");

  WatchedPaths() : root_(make(nullptr, "")) {}
  ~WatchedPaths() { destroy(root_); }
  WatchedPaths(const WatchedPaths&) = delete;
  WatchedPaths& operator=(const WatchedPaths&) = delete;

  static std::string pathOf(const Node* node) {
    std::vector<const Node*> chain;
    for (; node->parent; node = node->parent) chain.push_back(node);
    if (chain.empty()) return "/";
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      out += '/';
      out += (*it)->name();
    }
    return out;
  }

  // The watched node of exactly that path, or nullptr.
  const Node* find(const std::string& path) const {
    const Node* node = const_cast<WatchedPaths*>(this)->walk(path, false);
    return node && node->wd >= 0 ? node : nullptr;
  }
  bool contains(const std::string& path) const { return find(path); }
  // The node of exactly that path, made (unwatched) when there is none.
  Node* at(const std::string& path) { return walk(path, true); }
  // Forgets the path's watch, and the nodes that then lead to none.
  void erase(const std::string& path) {
    Node* node = walk(path, false);
    if (!node) return;
    node->wd = -1;
    while (node->parent && node->wd < 0 && node->subs.size() == 0) {
      Node* parent = node->parent;
      parent->subs.erase(position(*parent, node->name()));
      destroy(node);
      node = parent;
    }
  }
  // Calls f(path, watched) for each watched path at or below `folder`; f
  // must not change the tree.
  template <class F>
  void forEachAtOrBelow(const std::string& folder, F f) const {
    const Node* node = const_cast<WatchedPaths*>(this)->walk(folder, false);
    if (!node) return;
    std::string path = folder;
    visit(*node, path, f);
  }

 private:
  static Node* make(Node* parent, std::string_view name) {
    void* block = ::operator new(sizeof(Node) + name.size() + 1);
    Node* node = new (block) Node{parent, {}, 0, -1, 0};
    char* text = reinterpret_cast<char*>(node + 1);
    std::copy(name.begin(), name.end(), text);
    text[name.size()] = '\0';
    return node;
  }
  static void destroy(Node* node) {
    for (Node* sub : node->subs) destroy(sub);
    node->subs.release();
    node->~Node();
    ::operator delete(node);
  }
  static Node** position(Node& parent, std::string_view name) {
    return std::lower_bound(parent.subs.begin(), parent.subs.end(), name,
                            [](const Node* n, std::string_view w) { return n->name() < w; });
  }
  Node* walk(std::string_view path, bool make) {
    Node* node = root_;
    size_t at = 0;
    while (at < path.size()) {
      size_t end = path.find('/', at);
      if (end == std::string_view::npos) end = path.size();
      const std::string_view name = path.substr(at, end - at);
      at = end + 1;
      if (name.empty()) continue;
      Node** it = position(*node, name);
      if (it == node->subs.end() || (*it)->name() != name) {
        if (!make) return nullptr;
        // Exactly as large as needed: most folders hold a few sub-folders.
        const auto index = it - node->subs.begin();
        node->subs.insert(it, WatchedPaths::make(node, name));
        it = node->subs.begin() + index;
      }
      node = *it;
    }
    return node;
  }
  template <class F>
  static void visit(const Node& node, std::string& path, F& f) {
    if (node.wd >= 0) f(std::as_const(path), node.watched());
    const size_t length = path.size();
    for (const Node* sub : node.subs) {
      if (path.empty() || path.back() != '/') path += '/';
      path += sub->name();
      visit(*sub, path, f);
      path.resize(length);
    }
  }

  Node* root_;
};

// Each watch's paths, in order of descriptor. The system hands descriptors
// out in increasing order, so a new watch is appended; a removed path
// leaves a hole, swept out once holes are half the table. A table rather
// than a map of lists: a large tree has a watch per folder, and nodes and
// lists would cost more than the index's own copy of the folder.
class PathsByWatch {
  // A watched path's node, which holds its descriptor, or a hole that keeps
  // the descriptor itself (its node may be gone): one word a slot.
  class Slot {
   public:
    explicit Slot(const WatchedPaths::Node* path) : bits_(reinterpret_cast<std::uintptr_t>(path)) {}
    int wd() const { return hole() ? static_cast<int>(bits_ >> 1) : path()->wd; }
    const WatchedPaths::Node* path() const {
      return hole() ? nullptr : reinterpret_cast<const WatchedPaths::Node*>(bits_);
    }
    void makeHole() { bits_ = (static_cast<std::uintptr_t>(wd()) << 1) | 1; }

   private:
    bool hole() const { return bits_ & 1; }  // nodes lie at even addresses
    std::uintptr_t bits_;
  };
  struct ByWatch {
    bool operator()(const Slot& s, int wd) const { return s.wd() < wd; }
    bool operator()(int wd, const Slot& s) const { return wd < s.wd(); }
  };
  // The slots of one watch, holes included.
  template <class Self>
  static auto rangeOf(Self& self, int wd) {
    return std::equal_range(self.slots_.begin(), self.slots_.end(), wd, ByWatch());
  }
  auto range(int wd) { return rangeOf(*this, wd); }
  auto range(int wd) const { return rangeOf(*this, wd); }
  void sweep() {
    std::erase_if(slots_, [](const Slot& s) { return !s.path(); });
    holes_ = 0;
  }

 public:
  // `path` holds `wd` already.
  void add(int wd, const WatchedPaths::Node* path) {
    const auto [begin, end] = range(wd);
    if (std::none_of(begin, end, [&](const Slot& s) { return s.path() == path; })) slots_.insert(end, Slot(path));
  }
  // Forgets one path of a watch, or every path when `path` is nullptr; true
  // when the watch has no path left.
  bool remove(int wd, const WatchedPaths::Node* path = nullptr) {
    const auto [begin, end] = range(wd);
    bool left = false;
    for (auto it = begin; it != end; ++it) {
      if (it->path() && (!path || it->path() == path)) {
        it->makeHole();
        ++holes_;
      }
      left = left || it->path();
    }
    if (holes_ > slots_.size() / 2) sweep();
    return !left;
  }
  bool contains(int wd) const {
    const auto [begin, end] = range(wd);
    return std::any_of(begin, end, [](const Slot& s) { return s.path(); });
  }
  // Calls `f` with each path of the watch; `f` must not change the table.
  template <class F>
  void forEachPath(int wd, F f) const {
    const auto [begin, end] = range(wd);
    for (auto it = begin; it != end; ++it)
      if (it->path()) f(WatchedPaths::pathOf(it->path()));
  }

 private:
  std::vector<Slot> slots_;
  size_t holes_ = 0;
};

}  // namespace

// One inotify instance: its descriptors are its own, as are its events.
struct Instance {
  int fd = -1;
  PathsByWatch byWatch;  // points at WatchedPaths nodes
};

struct FolderWatch::Native {
  Native() : instances(1) {
    instances[0].fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (instances[0].fd < 0) initErrno = errno;
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  }
  ~Native() {
    for (const Instance& instance : instances)
      if (instance.fd >= 0) close(instance.fd);
    if (wakeFd >= 0) close(wakeFd);
  }

  // Before the first watch: a program that watches nothing takes one
  // instance of the user's few, and their number never changes once a
  // folder has been given to one of them. As many as the system grants, up
  // to kInstances.
  void addInstances();
  Instance& instanceFor(const Identity& id) { return instances[instanceOf(id, instances.size())]; }
  const Instance& instanceFor(const Identity& id) const { return instances[instanceOf(id, instances.size())]; }
  WatchStart watch(const std::string& path);
  // The system's part of watch(), which touches none of the maps below:
  // callers may make it without holding mu. Through `opened` when given,
  // else by the path. nullopt when refused.
  std::optional<Watched> add(const std::string& path, const DirHandle* opened = nullptr) const;
  // The maps' part: the path now leads to that watch.
  WatchStart record(const std::string& path, const Watched& added);
  // Copies, for a loop that may forget some of them.
  std::vector<std::string> pathsOf(const Instance& instance, int wd) const {
    std::vector<std::string> out;
    instance.byWatch.forEachPath(wd, [&](const std::string& path) { out.push_back(path); });
    return out;
  }
  bool leadsTo(const std::string& path, const Watched& w) const;
  void unlinkPath(const std::string& path);
  void dropWatch(Instance& instance, int wd, FolderChangeSet& changes);
  void recheckBelow(const std::string& folder);
  void recheckMoved(const Instance& instance, int wd, FolderChangeSet& changes);
  void recheckAll();
  void applyMountChanges(FolderChangeSet& changes);
  bool isPlace(const std::string& path) const;
  bool anyPlaceLost() const;
  void watchLostPlaces(FolderChangeSet& changes);
  void resolvePlace(const std::string& place) { resolvedPlaces[place] = resolveLinks(place).value_or(place); }
  bool coveredByPlace(const std::string& path) const;
  void readEvents(FolderChangeSet& changes);
  // Whether the events read said that some were lost.
  bool readEvents(Instance& instance, FolderChangeSet& changes);
  void apply(Instance& instance, const inotify_event& event, FolderChangeSet& changes);

  // Changed only by addInstances, under mu, before any watch: once
  // instancesAdded is set (after them) they stay as they are, and are read
  // without the lock.
  std::vector<Instance> instances;
  std::atomic<bool> instancesAdded = false;
  int initErrno = 0;
  int wakeFd = -1;

  // Guards what follows. Held while events are read and applied and while
  // a watch is added, so an event is never applied against a half-made map;
  // never held while wait() blocks.
  std::mutex mu;
  std::vector<std::string> places;
  // Each place's path without links, as the mount table spells it, from
  // its last reading that could resolve it.
  std::map<std::string, std::string> resolvedPlaces;
  std::chrono::steady_clock::time_point nextLostCheck;  // wait()'s own
  WatchedPaths byPath;  // the instances' byWatch point at its nodes
  MountTable mounts;
  // Raised whenever a watch is removed: a watch added meanwhile without mu
  // may be the one removed (the same folder reached by another path).
  std::atomic<std::uint64_t> removals = 0;
};

void FolderWatch::Native::addInstances() {
  if (instancesAdded.load()) return;
  while (instances[0].fd >= 0 && instances.size() < kInstances) {
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) break;
    instances.emplace_back().fd = fd;
  }
  instancesAdded.store(true);
}

WatchStart FolderWatch::Native::watch(const std::string& path) {
  const std::optional<Watched> added = add(path);
  return added ? record(path, *added) : WatchStart::refused;
}

std::optional<Watched> FolderWatch::Native::add(const std::string& path, const DirHandle* opened) const {
  if (instances[0].fd < 0) {
    errno = initErrno;
    return std::nullopt;
  }
  // Added through the open folder, so the watch and the identity kept for
  // it are certainly the same folder, and a path of any length works.
  const int fd = opened ? folderDescriptor(*opened) : openPath(path, O_PATH | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct stat st;
  int wd = -1;
  if (fstat(fd, &st) == 0)
    wd = inotify_add_watch(instanceFor(identityIn(st)).fd, ("/proc/self/fd/" + std::to_string(fd)).c_str(),
                           kWatchMask);
  const int saved = errno;
  if (!opened) close(fd);
  errno = saved;
  if (wd < 0) return std::nullopt;
  return Watched{wd, identityIn(st)};
}

// Held under mu by every scanning thread for each folder, so the path is
// looked up once.
WatchStart FolderWatch::Native::record(const std::string& path, const Watched& added) {
  const int wd = added.wd;
  WatchedPaths::Node* node = byPath.at(path);
  // Another folder's descriptor may have the same number in another
  // instance: the same folder always has the same instance.
  if (node->wd >= 0 && (node->wd != wd || !(node->watched().id == added.id))) {
    unlinkPath(path);
    node = byPath.at(path);
  }
  PathsByWatch& byWatch = instanceFor(added.id).byWatch;
  // The system hands out the same descriptor for a folder already watched.
  const WatchStart start = byWatch.contains(wd) ? WatchStart::kept : WatchStart::began;
  node->wd = wd;
  node->dev = added.id.dev;
  node->ino = added.id.ino;
  byWatch.add(wd, node);
  return start;
}

bool FolderWatch::Native::leadsTo(const std::string& path, const Watched& w) const {
  Identity now;
  return identityOf(path, now) && now == w.id;
}

// Forgets that the path leads to its watch; a watch no path leads to any
// more is removed.
void FolderWatch::Native::unlinkPath(const std::string& path) {
  const WatchedPaths::Node* at = byPath.find(path);
  if (!at) return;
  const int wd = at->wd;
  Instance& instance = instanceFor(at->watched().id);
  const bool last = instance.byWatch.remove(wd, at);
  byPath.erase(path);
  if (!last) return;
  inotify_rm_watch(instance.fd, wd);
  ++removals;
}

// The system ended the watch (its folder was deleted or unmounted): a place
// of its own then lost its notices for good.
void FolderWatch::Native::dropWatch(Instance& instance, int wd, FolderChangeSet& changes) {
  const std::vector<std::string> paths = pathsOf(instance, wd);
  instance.byWatch.remove(wd);
  for (const std::string& path : paths) {
    byPath.erase(path);
    if (isPlace(path)) changes.add(path, FolderChange::What::everything);
  }
}

// A folder that moved takes the folders below it along: their paths are
// wrong too, unless what they name now is still the watched folder.
void FolderWatch::Native::recheckBelow(const std::string& folder) {
  std::vector<std::string> wrong;
  byPath.forEachAtOrBelow(folder, [&](const std::string& path, const Watched& watched) {
    if (path != folder && !leadsTo(path, watched)) wrong.push_back(path);
  });
  for (const std::string& path : wrong) unlinkPath(path);
}

// The folder was moved or renamed. Its parent reports the change; a path
// that no longer leads to it is forgotten, and the caller watches the
// folder again under its new path when it lists it there. A path checked
// here may already lead to a new folder watched in its place, or to this
// one moved back: those stay.
void FolderWatch::Native::recheckMoved(const Instance& instance, int wd, FolderChangeSet& changes) {
  for (const std::string& path : pathsOf(instance, wd)) {
    // A folder bound below itself may have lost its last path already.
    const WatchedPaths::Node* at = byPath.find(path);
    if (!at || at->wd != wd || &instanceFor(at->watched().id) != &instance) continue;
    if (leadsTo(path, at->watched())) continue;
    if (isPlace(path)) changes.add(path, FolderChange::What::everything);
    unlinkPath(path);
    recheckBelow(path);
  }
}

// After lost notices any path may be wrong, as if each folder had moved.
void FolderWatch::Native::recheckAll() {
  std::vector<std::string> wrong;
  byPath.forEachAtOrBelow("/", [&](const std::string& path, const Watched& watched) {
    if (!leadsTo(path, watched)) wrong.push_back(path);
  });
  for (const std::string& path : wrong) unlinkPath(path);
}

namespace {

// `path`, which lies at or below `from`, moved below `to`.
std::string rebased(const std::string& path, const std::string& from, const std::string& to) {
  std::string out = to;
  const std::string_view rest = std::string_view(path).substr(from.size());
  if (!rest.empty()) out = joinPath({to, rest}, PathStyle::posix);
  return out;
}

}  // namespace

// A file system mounted on a folder, or taken away from it, replaces
// everything below that folder, and no watch reports it: a mount point at
// or below a place is reported `everything`, and so is a place below a
// mount point. The watches there lead to the hidden folders now.
void FolderWatch::Native::applyMountChanges(FolderChangeSet& changes) {
  const std::vector<std::string> changed = mounts.reread();
  if (changed.empty()) return;
  std::vector<std::string> replaced;
  for (const std::string& place : places) {
    // Where it led before the change counts as well as where it leads now:
    // a mount above it may have hidden it.
    std::string& known = resolvedPlaces[place];
    const std::string before = known.empty() ? place : known;
    known = resolveLinks(place).value_or(before);
    for (const std::string& point : changed) {
      for (const std::string& resolved : {before, known}) {
        if (isAtOrBelow(point, resolved, PathStyle::posix)) {
          replaced.push_back(rebased(point, resolved, place));
        } else if (isAtOrBelow(resolved, point, PathStyle::posix)) {
          replaced.push_back(place);
        }
      }
    }
  }
  for (const std::string& folder : replaced) {
    changes.add(folder, FolderChange::What::everything);
    const WatchedPaths::Node* at = byPath.find(folder);
    if (at && !leadsTo(folder, at->watched())) unlinkPath(folder);
    recheckBelow(folder);
  }
}

bool FolderWatch::Native::isPlace(const std::string& path) const {
  return std::find(places.begin(), places.end(), path) != places.end();
}

bool FolderWatch::Native::anyPlaceLost() const {
  return std::any_of(places.begin(), places.end(), [&](const std::string& p) { return !byPath.contains(p); });
}

// Each place whose watch ended and whose folder is back is watched again
// and reported whole: what it holds now is unknown.
void FolderWatch::Native::watchLostPlaces(FolderChangeSet& changes) {
  for (const std::string& place : places) {
    if (byPath.contains(place) || watch(place) == WatchStart::refused) continue;
    resolvePlace(place);
    changes.add(place, FolderChange::What::everything);
  }
}

bool FolderWatch::Native::coveredByPlace(const std::string& path) const {
  return std::any_of(places.begin(), places.end(),
                     [&](const std::string& p) { return isAtOrBelow(path, p); });
}

void FolderWatch::Native::apply(Instance& instance, const inotify_event& event, FolderChangeSet& changes) {
  const PathsByWatch& byWatch = instance.byWatch;
  // A watch already forgotten, whose last events were still queued.
  if (!byWatch.contains(event.wd)) return;
  const auto report = [&](FolderChange::What what) {
    byWatch.forEachPath(event.wd, [&](const std::string& path) { changes.add(path, what); });
  };
  if (event.mask & IN_UNMOUNT) report(FolderChange::What::everything);
  if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_UNMOUNT)) {
    dropWatch(instance, event.wd, changes);
    return;
  }
  if (event.mask & IN_MOVE_SELF) {
    recheckMoved(instance, event.wd, changes);
    return;
  }
  if (event.len > 0 && (event.mask & kEntryEvents)) {
    report(FolderChange::What::entries);
    // A sub-folder's permissions decide what of it can be read, which its
    // record in this folder does not show: it is reported itself too (it
    // may be watched, or not, as when it cannot be read).
    if ((event.mask & IN_ATTRIB) && (event.mask & IN_ISDIR))
      byWatch.forEachPath(event.wd, [&](const std::string& path) {
        changes.add(joinPath({path, event.name}, PathStyle::posix), FolderChange::What::entries);
      });
  } else if (event.len == 0 && (event.mask & IN_ATTRIB)) {
    // The watched folder's own permissions, which matter for a place
    // above all: no folder above it is watched.
    report(FolderChange::What::entries);
  }
}

bool FolderWatch::Native::readEvents(Instance& instance, FolderChangeSet& changes) {
  alignas(inotify_event) char buffer[kReadBuffer];
  bool overflow = false;
  for (int reads = 0; reads < kMaxReadsPerWait; ++reads) {
    const ssize_t got = read(instance.fd, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->mask & IN_Q_OVERFLOW)
        overflow = true;
      else
        apply(instance, *event, changes);
      at += sizeof(inotify_event) + event->len;
    }
  }
  return overflow;
}

// The instances' events are read one instance after another: each
// instance's are in order, and what they report is a set of folders to
// read again from the disk, whatever the order between instances.
void FolderWatch::Native::readEvents(FolderChangeSet& changes) {
  bool overflow = false;
  for (Instance& instance : instances) overflow = readEvents(instance, changes) || overflow;
  if (!overflow) return;
  recheckAll();
  for (const std::string& place : places) changes.add(place, FolderChange::What::everything);
}

FolderWatch::FolderWatch() : native_(std::make_unique<Native>()) {}
FolderWatch::~FolderWatch() = default;

bool FolderWatch::watchPlace(const std::string& root, std::string& error) {
  if (!isAbsolutePath(root, PathStyle::posix)) {
    error = "watch " + root + ": not an absolute path";
    return false;
  }
  const std::string place = cleanPath(root, PathStyle::posix);
  std::lock_guard lock(native_->mu);
  native_->addInstances();
  if (native_->watch(place) == WatchStart::refused) {
    error = watchError(place);
    return false;
  }
  if (!native_->isPlace(place)) native_->places.push_back(place);
  native_->resolvePlace(place);
  return true;
}

void FolderWatch::forgetPlace(const std::string& root) {
  const std::string place = cleanPath(root, PathStyle::posix);
  Native& n = *native_;
  std::lock_guard lock(n.mu);
  if (!n.isPlace(place)) return;
  std::erase(n.places, place);
  n.resolvedPlaces.erase(place);
  // Folders that another place holds are still watched for it.
  std::vector<std::string> gone;
  n.byPath.forEachAtOrBelow(place, [&](const std::string& path, const Watched&) {
    if (!n.coveredByPlace(path)) gone.push_back(path);
  });
  for (const std::string& path : gone) n.unlinkPath(path);
}

WatchStart FolderWatch::watchFolder(const std::string& folder, const DirHandle* opened) {
  if (!isAbsolutePath(folder, PathStyle::posix)) return WatchStart::refused;
  const std::string path = cleanPath(folder, PathStyle::posix);
  Native& n = *native_;
  // No place was ever watched, so the folder lies in none.
  if (!n.instancesAdded.load()) return WatchStart::refused;
  const std::uint64_t removals = n.removals.load();
  // The system's part costs the most, so the scanning threads add their
  // watches at once, taking the lock only to record them. An event of the
  // new watch read before it is recorded is dropped, but it told of a
  // change made before the caller lists the folder, which the listing sees.
  std::optional<Watched> added = n.add(path, opened);
  if (!added) return WatchStart::refused;
  std::lock_guard lock(n.mu);
  // A folder of a place already forgotten stays unwatched.
  if (!n.coveredByPlace(path)) {
    Instance& instance = n.instanceFor(added->id);
    if (!instance.byWatch.contains(added->wd)) {
      inotify_rm_watch(instance.fd, added->wd);
      ++n.removals;
    }
    return WatchStart::refused;
  }
  // The watch may have been the one a removal meanwhile took away.
  if (n.removals != removals && !(added = n.add(path, opened))) return WatchStart::refused;
  return n.record(path, *added);
}

std::vector<FolderChange> FolderWatch::wait(int timeoutMs) {
  Native& n = *native_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  FolderChangeSet changes(PathStyle::posix);
  const auto msUntil = [](std::chrono::steady_clock::time_point t) {
    const auto rest = t - std::chrono::steady_clock::now();
    return static_cast<int>(std::max<std::int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(rest).count()));
  };
  for (;;) {
    const int left = timeoutMs >= 0 ? msUntil(deadline) : -1;
    int pollFor = left;
    // The wake-up, the mount table, then each instance.
    std::vector<pollfd> fds = {{n.wakeFd, POLLIN, 0}, {n.mounts.fd(), POLLPRI, 0}};
    {
      std::lock_guard lock(n.mu);
      for (const Instance& instance : n.instances) fds.push_back({instance.fd, POLLIN, 0});
      if (n.anyPlaceLost()) {
        if (std::chrono::steady_clock::now() >= n.nextLostCheck) {
          n.watchLostPlaces(changes);
          n.nextLostCheck = std::chrono::steady_clock::now() + kLostPlaceInterval;
        }
        const int check = msUntil(n.nextLostCheck);
        pollFor = left < 0 ? check : std::min(left, check);
      }
    }
    if (!changes.empty()) return changes.take();
    const int ready = poll(fds.data(), fds.size(), pollFor);
    if (ready < 0 && errno != EINTR) return changes.take();
    bool woken = false;
    if (ready > 0 && (fds[0].revents & POLLIN)) {
      std::uint64_t count;
      woken = read(n.wakeFd, &count, sizeof count) == sizeof count;
    }
    if (ready > 0 && std::any_of(fds.begin() + 2, fds.end(), [](const pollfd& p) { return p.revents & POLLIN; })) {
      std::lock_guard lock(n.mu);
      n.readEvents(changes);
    }
    if (ready > 0 && (fds[1].revents & (POLLPRI | POLLERR))) {
      std::lock_guard lock(n.mu);
      n.applyMountChanges(changes);
    }
    // Events that named only forgotten watches do not end the wait.
    if (!changes.empty() || woken || left == 0) return changes.take();
  }
}

void FolderWatch::wake() {
  const std::uint64_t one = 1;
  // Only a counter at its maximum refuses, and that one wakes the wait anyway.
  [[maybe_unused]] const ssize_t written = write(native_->wakeFd, &one, sizeof one);
}
