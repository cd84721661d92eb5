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
  FolderNode* node;       // filled by the task; owned by its parent's subs (or the scan's top)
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
    auto top = std::make_shared<FolderNode>();
    top->name = name;
    created_.push_back(top.get());
    WorkStack<ScanTask> tasks({{path, top.get(), old, options_.deep || !old || old->stale}}, options_.cancel);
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
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
      FolderNode& node = **it;
      std::erase_if(node.subs, [](const NodePtr& sub) { return !sub->contents; });
      sumUp(node);
    }
    return top->contents ? top : nullptr;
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
    FolderNode& node = *task.node;
    const WatchStart watch = options_.beforeListing ? options_.beforeListing(task.path) : WatchStart::kept;
    if (watch == WatchStart::refused) node.stale = true;
    std::string whyNot;
    std::shared_ptr<const DirHandle> handle;
    std::optional<FolderContents> read = readFolder(task.path, &whyNot, task.parentHandle.get(), &handle);
    if (!read) {
      // Left out of its parent's subs, but counted there.
      if (!whyNot.empty() && task.parent) {
        std::lock_guard lock(mu_);
        ++task.parent->unreadableSubs;
      }
      return;
    }
    // Its record in the parent was read before its changes were reported,
    // and a change made in between would never be.
    FileInfo self;
    if (watch == WatchStart::began && task.parent && pathEntryInfo(task.path, self) && self.isDir) {
      std::lock_guard lock(mu_);
      rereads_.push_back({task.parent, node.name, self});
    }
    node.contents = std::move(read);
    const FolderContents& contents = *node.contents;
    const FolderContents* oldContents = task.old && task.old->contents ? &*task.old->contents : nullptr;
    std::vector<size_t> folders;
    for (size_t i = 0; i < contents.size(); ++i)
      if (contents.record(i).isWalkedFolder()) folders.push_back(i);
    // Kept for as long as the node: no room to spare.
    node.subs.reserve(folders.size());
    std::string childPath;
    for (size_t i : folders) {
      const std::string_view name = contents.name(i);
      const FolderNode* oldChild = task.old ? task.old->child(name) : nullptr;
      childPath = task.path;
      appendElement(childPath, name);
      if (leftOut(childPath)) continue;
      if (!task.deep && childPath != options_.alwaysList && reusable(oldChild, oldContents, contents, i)) {
        node.subs.push_back(task.old->subs[task.old->childIndex(name)]);
        continue;
      }
      auto child = std::make_shared<FolderNode>();
      child->name = name;
      found.push_back({childPath, child.get(), oldChild, task.deep || (oldChild && oldChild->stale), &node, handle});
      node.subs.push_back(std::move(child));
    }
    if (found.empty()) return;
    // Before they are handed over, so that a node's children come after it.
    std::lock_guard lock(mu_);
    for (const ScanTask& sub : found) created_.push_back(sub.node);
  }

  // Puts the records read again into their parents, which this scan made
  // and nobody reads yet.
  void applyRereads() {
    for (const Reread& r : rereads_) {
      FolderContents& contents = *r.parent->contents;
      const size_t at = contents.find(r.name);
      if (at < contents.size()) contents.setInfo(at, makeRecord(contents.kind(at), r.info));
    }
  }

  const ScanOptions& options_;
  std::mutex mu_;  // guards the two fields below and the unreadableSubs of the nodes being listed
  std::vector<FolderNode*> created_;  // every node of this scan, parents before their children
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
