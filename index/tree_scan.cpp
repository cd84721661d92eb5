#include "index/tree_scan.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/freed_memory.h"
#include "platform/thread_priority.h"
#include "search/work_stack.h"

namespace {

// Folders listed by a scan after which freed memory is handed back.
constexpr size_t kReturnMemoryAfter = 4096;

struct ScanTask {
  std::string path;
  std::string name;       // in its parent; a place's root holds its path
  NodePtr* slot;          // where the task puts the folder's node: its parent's slot (or the scan's top)
  const FolderNode* old;  // the earlier copy, or nullptr
  bool deep;
  FolderNode* parent = nullptr;  // nullptr for the scan's top
  // The parent folder held open (Linux): the folder is opened below it, as
  // the walk opens it, not by its whole path.
  std::shared_ptr<const DirHandle> parentHandle = nullptr;
};

// A folder's own information, read again after its parent was listed.
struct Reread {
  FolderNode* parent;
  std::string name;
  FileInfo info;
};

// Whether an old sub-folder node may stand for the folder now listed: its
// own information is what it was, so a notice-driven refresh trusts the
// notices for everything below.
bool reusable(const FolderNode* old, const FolderContents* oldParent, const FolderContents& now, size_t at) {
  if (!old || old->staleBelow || !oldParent) return false;
  const size_t before = oldParent->find(now.name(at));
  if (before == oldParent->size()) return false;
  const IndexRecord a = oldParent->record(before);
  const IndexRecord b = now.record(at);
  return a.kind == b.kind && a.flags == b.flags && a.modifiedMs == b.modifiedMs && a.createdMs == b.createdMs;
}

class TreeScan {
 public:
  TreeScan(const ScanOptions& options) : options_(options) {}

  NodePtr run(const std::string& path, const std::string& name, const FolderNode* old) {
    if (leftOut(path)) return nullptr;
    NodePtr top;
    WorkStack<ScanTask> tasks({{path, name, &top, old, options_.deep || !old || old->stale}}, options_.cancel);
    const auto work = [this](const ScanTask& task, std::vector<ScanTask>& found) { list(task, found); };
    const int threads = std::max(1, options_.threads);
    if (threads == 1) {
      tasks.workThrough(work);
    } else {
      onThreads(threads, [&] {
        if (options_.lowPriority) lowerThreadPriority();
        tasks.workThrough(work);
      });
    }
    if (cancelled()) return nullptr;
    applyRereads();
    // Children were created after their parents: backwards, every node's
    // subs are final before the node itself is summed up.
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) (*it)->unshared()->finish();
    return top;
  }
  // Nodes this scan made.
  size_t made() const { return created_.size(); }

 private:
  bool cancelled() const { return options_.cancel && options_.cancel->cancelled(); }
  bool leftOut(const std::string& path) const {
    return std::binary_search(options_.leaveOut.begin(), options_.leaveOut.end(), path);
  }

  // Lists the task's folder; its sub-folders to list are added to `found`.
  void list(const ScanTask& task, std::vector<ScanTask>& found) {
    // Watched through the folder opened for the listing: no second look-up
    // of its path, and certainly the folder listed.
    WatchStart watch = WatchStart::kept;
    const BeforeReading watchFirst = [this, &task, &watch](const DirHandle* opened) {
      if (options_.beforeListing) watch = options_.beforeListing(task.path, opened);
    };
    std::string whyNot;
    std::shared_ptr<const DirHandle> handle;
    const std::optional<FolderListing> read =
        readFolder(task.path, &whyNot, task.parentHandle.get(), &handle, watchFirst);
    if (!read) {
      // Left out of its parent's subs, but counted there.
      if (!whyNot.empty() && task.parent) {
        std::lock_guard lock(mu_);
        ++task.parent->unreadableSubs;
      }
      return;
    }
    std::vector<size_t> folders;
    for (size_t i = 0; i < read->records.size(); ++i)
      if (read->records[i].isWalkedFolder()) folders.push_back(i);
    NodePtr made = FolderNode::draft(task.name, read->records, read->names, folders.size());
    FolderNode& node = *made.unshared();
    // Refused, it could not be watched: its copy cannot be trusted for long.
    node.stale = watch == WatchStart::refused;
    const FolderContents& contents = node.contents();
    const FolderContents* oldContents = task.old ? &task.old->contents() : nullptr;
    std::string childPath;
    for (size_t k = 0; k < folders.size(); ++k) {
      const size_t i = folders[k];
      const std::string_view name = contents.name(i);
      const FolderNode* oldChild = task.old ? task.old->child(name) : nullptr;
      childPath = task.path;
      appendElement(childPath, name);
      // Its slot stays empty, as does that of a folder that cannot be read.
      if (leftOut(childPath)) continue;
      if (!task.deep && childPath != options_.alwaysList && reusable(oldChild, oldContents, contents, i)) {
        node.slot(k) = task.old->subs()[task.old->childIndex(name)];
        continue;
      }
      found.push_back({childPath, std::string(name), &node.slot(k), oldChild,
                       task.deep || (oldChild && oldChild->stale), &node, handle});
    }
    *task.slot = std::move(made);
    // Its record in the parent was read before its changes were reported,
    // and a change made in between would never be.
    FileInfo self;
    const auto readSelf = [&] { return handle ? openFolderInfo(*handle, self) : pathEntryInfo(task.path, self); };
    const bool reread = watch == WatchStart::began && task.parent && readSelf() && self.isDir;
    // Before its sub-folders are handed over, so that a node's children
    // come after it.
    std::lock_guard lock(mu_);
    if (reread) rereads_.push_back({task.parent, task.name, self});
    created_.push_back(task.slot);
  }

  // Puts the records read again into their parents, which this scan made
  // and nobody reads yet.
  void applyRereads() {
    for (const Reread& r : rereads_) {
      FolderContents& contents = r.parent->contents();
      const size_t at = contents.find(r.name);
      if (at < contents.size()) contents.setInfo(at, makeRecord(contents.kind(at), r.info));
    }
  }

  const ScanOptions& options_;
  std::mutex mu_;  // guards the two fields below and the unreadableSubs of the nodes being listed
  // Where every node this scan listed is held, parents before their children.
  std::vector<NodePtr*> created_;
  std::vector<Reread> rereads_;
};

}  // namespace

NodePtr scanTree(const std::string& path, const std::string& name, const FolderNode* old,
                 const ScanOptions& options) {
  size_t made = 0;
  NodePtr tree;
  {
    TreeScan scan(options);
    tree = scan.run(path, name, old);
    made = scan.made();
  }
  // Every folder's listing was made and dropped on one of several threads,
  // each with a heap of its own, between the blocks that stay: a large
  // scan leaves holes worth a tenth of the index resident.
  if (made >= kReturnMemoryAfter) returnFreedMemory();
  return tree;
}
