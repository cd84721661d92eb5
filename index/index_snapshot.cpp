#include "index/index_snapshot.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "index/folder_lookup.h"
#include "platform/dirlist.h"
#include "platform/paths.h"

namespace {

class IndexEntries final : public FolderEntries {
 public:
  IndexEntries(std::shared_ptr<const FolderContents> contents, std::string folder)
      : contents_(std::move(contents)), folder_(std::move(folder)) {}
  size_t size() const override { return contents_->size(); }
  std::string_view name(size_t index) const override { return contents_->name(index); }
  EntryKind kind(size_t index) const override { return contents_->kind(index); }
  // A file known by other names may have changed through one of them
  // without a notice here: one system call per such entry the walk asks
  // about costs less than listing its folder again, and answers what the
  // walk would read.
  bool info(size_t index, FileInfo& out) const override {
    const IndexRecord r = contents_->record(index);
    if (!r.hasInfo()) return false;
    if (r.hardLinked()) {
      std::string path = folder_;
      appendElement(path, contents_->name(index));
      return pathEntryInfo(path, out);
    }
    out = r.info();
    return true;
  }
  std::optional<FileReader> openFile(size_t, const std::string& path) const override {
    return FileReader::open(path);
  }

 private:
  const std::shared_ptr<const FolderContents> contents_;
  const std::string folder_;
};

// The folders below a search's roots in one snapshot of the index. The
// walk builds every folder's path from its root's spelling, so below a
// root names compare exactly.
class IndexSnapshot final : public FolderSource {
 public:
  IndexSnapshot(std::vector<SnapshotRoot> roots, std::vector<std::string> fromDisk)
      : roots_(std::move(roots)), fromDisk_(std::move(fromDisk)) {}

  std::unique_ptr<FolderEntries> open(const std::string& folder, std::string* whyNot) const override {
    if (onDisk(folder)) return diskFolders().open(folder, whyNot);
    const FolderNode* node = childOfLastOpened(folder);
    if (!node) node = lookUp(folder);
    if (!node) return nullptr;
    LastOpened& last = lastOpened();
    last.snapshot = id_;
    last.path = folder;
    last.node = node;
    // The snapshot holds every node of its trees, and a listing is read
    // only while its source lives: a pointer that owns nothing, since
    // eight walkers counting their holds on the one snapshot took longer
    // than listing the folder.
    return indexEntries(std::shared_ptr<const FolderContents>(std::shared_ptr<void>(), &node->contents()), folder);
  }

  // Only a folder read from the disk hands out a parent to open below.
  std::unique_ptr<FolderEntries> openBelow(const std::string& folder, const DirHandle& parent,
                                           std::string* whyNot) const override {
    return diskFolders().openBelow(folder, parent, whyNot);
  }

 private:
  // The folder this thread opened last. A walker mostly opens a sub-folder
  // of the folder it walked just before: found from there with one look-up
  // instead of one per element from the root.
  struct LastOpened {
    std::uint64_t snapshot = 0;  // never 0 for a snapshot
    std::string path;
    const FolderNode* node = nullptr;
  };
  static LastOpened& lastOpened() {
    thread_local LastOpened last;
    return last;
  }

  const FolderNode* childOfLastOpened(const std::string& folder) const {
    const LastOpened& last = lastOpened();
    if (last.snapshot != id_ || folder.size() <= last.path.size() || !folder.starts_with(last.path))
      return nullptr;
    std::string_view name = std::string_view(folder).substr(last.path.size());
    if (last.path.back() != pathSeparator()) {
      if (name.front() != pathSeparator()) return nullptr;
      name.remove_prefix(1);
    }
    if (name.empty() || name.find(pathSeparator()) != std::string_view::npos) return nullptr;
    return last.node->child(name);
  }

  bool onDisk(const std::string& folder) const {
    return std::any_of(fromDisk_.begin(), fromDisk_.end(),
                       [&](const std::string& point) { return relativeElements(point, folder, false).has_value(); });
  }

  const FolderNode* lookUp(const std::string& folder) const {
    for (const SnapshotRoot& root : roots_) {
      const auto elements = relativeElements(root.path, folder, false);
      if (!elements) continue;
      const FolderNode* node = findNode(*root.node, *elements, false);
      if (node) return node;
    }
    return nullptr;
  }

  // Told apart by number, not address: a new snapshot may take the place
  // of one whose folders a thread still remembers.
  static inline std::atomic<std::uint64_t> made_{0};
  const std::uint64_t id_ = ++made_;
  const std::vector<SnapshotRoot> roots_;
  const std::vector<std::string> fromDisk_;
};

}  // namespace

std::unique_ptr<FolderEntries> indexEntries(std::shared_ptr<const FolderContents> contents, std::string folder) {
  return std::make_unique<IndexEntries>(std::move(contents), std::move(folder));
}

std::shared_ptr<const FolderSource> makeIndexSnapshot(std::vector<SnapshotRoot> roots,
                                                      std::vector<std::string> fromDisk) {
  return std::make_shared<IndexSnapshot>(std::move(roots), std::move(fromDisk));
}

const FolderNode* answeringFolder(const std::string& placeRoot, const FolderNode& tree, const std::string& root) {
  return answeringFolderIn(NodeTree(), &tree, placeRoot, root).value_or(nullptr);
}
