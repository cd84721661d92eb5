// The quick index's copy of one folder: an immutable node holding, in one
// block of memory, the folder's name, the nodes of its sub-folders and its
// entries compactly (packed records and names). Nodes are shared, never
// changed: an update builds new nodes for the changed folder and its
// ancestors (path copying), so a reader holding a root sees one consistent
// tree however long it reads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dirlist.h"

// One entry's information, as made from a listing and as read back from
// its folder (which keeps it packed); its name lies in the folder's names.
struct IndexRecord {
  std::int64_t size = 0;
  std::int64_t modifiedMs = 0;
  std::int64_t createdMs = 0;
  std::uint32_t nameEnd = 0;  // the name ends here in FolderContents::names, begins where the previous ends
  EntryKind kind = EntryKind::unknown;
  std::uint8_t flags = 0;  // IndexRecord::k… bits

  static constexpr std::uint8_t kHasInfo = 1;  // the information below could be read
  static constexpr std::uint8_t kIsDir = 2;
  static constexpr std::uint8_t kIsLink = 4;
  static constexpr std::uint8_t kIsJunction = 8;
  static constexpr std::uint8_t kHiddenAttr = 16;
  static constexpr std::uint8_t kIsRegular = 32;
  // Its information is read from the disk when asked for (see
  // FileInfo::hardLinked): no notice tells of a change through another name.
  static constexpr std::uint8_t kHardLinked = 64;

  bool operator==(const IndexRecord&) const = default;
  bool hasInfo() const { return flags & kHasInfo; }
  bool hardLinked() const { return flags & kHardLinked; }
  FileInfo info() const;
  // Whether a walk enters this entry (see walkedAs).
  bool isWalkedFolder() const;
};

IndexRecord makeRecord(EntryKind kind, const std::optional<FileInfo>& info);

// A folder's entries in ascending byte order of their names, packed into
// one block of memory (a large tree has a folder for every few entries, and
// each allocation costs its own overhead): a header, the records, then the
// names. Each record keeps its numbers as the difference from the folder's
// smallest, in as few bytes as the folder's largest difference needs, so
// that entries made about the same time and of like sizes take a few bytes
// each; every value reads back exactly as it went in. The block is its own,
// but for the contents of a FolderNode, which lie in the node's block.
class FolderContents {
 public:
  FolderContents() = default;
  // Each record's nameEnd says where its name ends in `names`.
  FolderContents(std::span<const IndexRecord> records, std::string_view names);
  // A copy has a block of its own.
  FolderContents(const FolderContents& other);
  FolderContents& operator=(const FolderContents& other);
  FolderContents(FolderContents&& other) noexcept;
  FolderContents& operator=(FolderContents&& other) noexcept;
  ~FolderContents();

  size_t size() const { return count_; }
  IndexRecord record(size_t index) const;
  EntryKind kind(size_t index) const;
  std::string_view names() const;
  std::string_view name(size_t index) const;
  // Index of the entry with exactly this name, or size().
  size_t find(std::string_view name) const;
  // True when both hold the same entries with the same information.
  bool sameAs(const FolderContents& other) const;
  // Replaces an entry's information; its name stays.
  void setInfo(size_t index, const IndexRecord& record);

 private:
  friend class FolderNode;
  struct Layout;
  struct Packing;
  const Layout& layout() const;
  const std::byte* recordAt(size_t index) const { return data_ + headerBytes_ + index * stride_; }
  std::uint32_t nameEnd(size_t index) const;
  const char* nameData() const;
  std::vector<IndexRecord> unpacked() const;
  size_t blockBytes() const;
  // A copy whose block is written at `at` (blockBytes() of room), which
  // whoever owns that memory keeps alive.
  FolderContents placedAt(std::byte* at) const;
  // Packs the records and names into `at` (packing.bytes of room), which
  // this then reads without owning.
  void write(std::byte* at, const Packing& packing, std::span<const IndexRecord> records, std::string_view names);

  std::byte* data_ = nullptr;
  std::uint32_t count_ = 0;
  // What the block's header says of where records and names lie, kept
  // here for the reads of every name (the names end where the last
  // record's name ends).
  std::uint8_t headerBytes_ = 0;
  std::uint8_t stride_ = 0;
  std::uint8_t nameWidth_ = 0;
  bool owned_ = false;  // data_ is this object's to free
};

// A folder as listed: each record's nameEnd says where its name ends in
// `names`.
struct FolderListing {
  std::vector<IndexRecord> records;
  std::string names;
};

// Reads a folder from the disk: every entry with its information. nullopt
// when the folder cannot be listed (see DirListing::open), with the
// system's reason in `whyNot` when one is given and the folder could not be
// read (a folder never listed by design has none). With `parent`, the
// open folder holding it, `opened` and `beforeReading`, as DirListing::open
// and handle().
std::optional<FolderListing> readFolder(const std::string& folder, std::string* whyNot = nullptr,
                                        const DirHandle* parent = nullptr,
                                        std::shared_ptr<const DirHandle>* opened = nullptr,
                                        const BeforeReading& beforeReading = {});

class FolderNode;

// Shares one node, which counts its holders itself: a pointer of one word
// in its parent's list and no block of its own for the count.
class NodePtr {
 public:
  NodePtr() = default;
  NodePtr(std::nullptr_t) {}
  NodePtr(const NodePtr& other) : node_(other.node_) { retain(); }
  NodePtr(NodePtr&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
  NodePtr& operator=(NodePtr other) noexcept {
    std::swap(node_, other.node_);
    return *this;
  }
  ~NodePtr() { release(); }

  const FolderNode* get() const { return node_; }
  const FolderNode& operator*() const { return *node_; }
  const FolderNode* operator->() const { return node_; }
  explicit operator bool() const { return node_ != nullptr; }
  friend bool operator==(const NodePtr& a, const NodePtr& b) { return a.node_ == b.node_; }
  // The node to change, for whoever made it and before anyone else reads it.
  FolderNode* unshared() const { return node_; }

 private:
  friend class FolderNode;
  explicit NodePtr(FolderNode* adopted) : node_(adopted) {}
  void retain() const;
  void release();

  FolderNode* node_ = nullptr;
};

// One folder of a place, listed: its name, its entries and the nodes of its
// sub-folders, all in one block of memory (a home folder has a folder for
// every six entries or so, and every block costs its own overhead).
class FolderNode {
 public:
  // A finished node. `subs` are in the order of their names, each a
  // folder that `contents` lists and the walk enters.
  static NodePtr make(std::string_view name, const FolderContents& contents, std::span<const NodePtr> subs,
                      bool stale = false, std::uint32_t unreadableSubs = 0);
  // A node for a scan to finish, holding the folder's entries as listed:
  // `room` empty slots for its sub-folders, filled in (each by one thread)
  // in the order of their names before finish().
  static NodePtr draft(std::string_view name, std::span<const IndexRecord> records, std::string_view names,
                       size_t room);
  FolderNode(const FolderNode&) = delete;
  FolderNode& operator=(const FolderNode&) = delete;

  // The entry's name in its parent; a place's root holds its path.
  std::string_view name() const { return {reinterpret_cast<const char*>(slots() + subCount_), nameSize_}; }
  const FolderContents& contents() const { return contents_; }
  // One node per entry that the walk enters and that could be listed, in
  // the order of their names.
  std::span<const NodePtr> subs() const { return {slots(), subCount_}; }
  // The sub-folder node of that exact name, or nullptr.
  const FolderNode* child(std::string_view name) const;
  // Its index in subs(), or subs().size().
  size_t childIndex(std::string_view name) const;
  // Another node like this one, marked stale.
  NodePtr staleCopy() const;

  // For the scan that made it a draft.
  FolderContents& contents() { return contents_; }
  NodePtr& slot(size_t index) { return slots()[index]; }
  // Drops the slots left empty and sets total, unreadable and staleBelow.
  void finish();

 private:
  friend class NodePtr;
  FolderNode() = default;
  ~FolderNode();
  // A node with its slots, its name behind them and `contentBytes` of room
  // for its contents' block behind that.
  static NodePtr create(std::string_view name, size_t contentBytes, std::span<const NodePtr> subs, size_t room);
  std::byte* contentsRoom();
  // Sets total, unreadable and staleBelow from the contents and subs.
  void sumUp();
  NodePtr* slots() const {
    return reinterpret_cast<NodePtr*>(const_cast<FolderNode*>(this) + 1);
  }

  FolderContents contents_;
  mutable std::atomic<std::uint32_t> holders_{1};

 public:
  // Entries here and below. 32 bits keep a node within a smaller block of
  // memory; no index that fits in memory holds more (counting stops there).
  std::uint32_t total = 0;
  std::uint32_t unreadableSubs = 0;  // sub-folders that could not be read, so are not in subs
  std::uint32_t unreadable = 0;      // folders here and below that could not be read

 private:
  std::uint32_t subCount_ = 0;
  // Bit fields of one type, which both compilers pack into one word: the
  // node's 40 bytes are a multiple of the slots' alignment.
  std::uint32_t nameSize_ : 30 = 0;

 public:
  std::uint32_t stale : 1 = 0;       // this folder and everything below may differ from the disk
  std::uint32_t staleBelow : 1 = 0;  // this node or one below it is stale
};

inline void NodePtr::retain() const {
  if (node_) node_->holders_.fetch_add(1, std::memory_order_relaxed);
}

inline void NodePtr::release() {
  if (node_ && node_->holders_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    node_->~FolderNode();
    ::operator delete(static_cast<void*>(node_));
  }
  node_ = nullptr;
}

// Appends one name to a folder's path, as the walk builds its paths.
void appendElement(std::string& path, std::string_view name);

// Whether two names are alike as Windows compares them, ignoring case.
bool equalIgnoringCase(std::string_view a, std::string_view b);

// The elements of `folder` below `root` ("a", "b" for "/r/a/b" under
// "/r"), nullopt when the folder is not `root` or below it. With
// `ignoreCase` (Windows names) the root is compared case-insensitively.
std::optional<std::vector<std::string_view>> relativeElements(std::string_view root, std::string_view folder,
                                                              bool ignoreCase);

// The node at `elements` below `root`, nullptr when there is none; as
// followElements (see folder_lookup.h).
const FolderNode* findNode(const FolderNode& root, const std::vector<std::string_view>& elements,
                           bool ignoreCase, bool* passedStale = nullptr);

// A new root in which the node at `elements` is replaced by `replacement`
// (removed when it is nullptr), every ancestor copied and the rest shared.
// The old root is returned unchanged when the path does not lead to a node
// (the parent was dropped meanwhile), except that a missing last element
// is added when the parent lists a folder of that name.
NodePtr replaceNode(const NodePtr& root, const std::vector<std::string_view>& elements, NodePtr replacement);
