// The quick index's copy of one folder: an immutable node holding the
// folder's entries compactly (one block of packed records and names) and
// the nodes of its sub-folders. Nodes are shared, never changed: an update
// builds new nodes for the changed folder and its ancestors (path copying),
// so a reader holding a root sees one consistent tree however long it reads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
// each; every value reads back exactly as it went in.
class FolderContents {
 public:
  FolderContents() = default;
  // Each record's nameEnd says where its name ends in `names`.
  FolderContents(std::span<const IndexRecord> records, std::string_view names);
  FolderContents(const FolderContents& other);
  FolderContents& operator=(const FolderContents& other);
  FolderContents(FolderContents&&) noexcept = default;
  FolderContents& operator=(FolderContents&&) noexcept = default;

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
  struct Layout;
  const Layout& layout() const;
  const std::byte* recordAt(size_t index) const { return data_.get() + headerBytes_ + index * stride_; }
  std::uint32_t nameEnd(size_t index) const;
  const char* nameData() const;
  std::vector<IndexRecord> unpacked() const;

  std::unique_ptr<std::byte[]> data_;
  std::uint32_t count_ = 0;
  // What the block's header says of where records and names lie, kept
  // here for the reads of every name (the names end where the last
  // record's name ends).
  std::uint8_t headerBytes_ = 0;
  std::uint8_t stride_ = 0;
  std::uint8_t nameWidth_ = 0;
};

// Reads a folder from the disk: every entry with its information. nullopt
// when the folder cannot be listed (see DirListing::open), with the
// system's reason in `whyNot` when one is given and the folder could not be
// read (a folder never listed by design has none). With `parent`, the
// open folder holding it, and `opened`, as DirListing::open and handle().
std::optional<FolderContents> readFolder(const std::string& folder, std::string* whyNot = nullptr,
                                         const DirHandle* parent = nullptr,
                                         std::shared_ptr<const DirHandle>* opened = nullptr);

struct FolderNode {
  std::string name;                        // the entry's name in its parent; a place's root holds its path
  std::optional<FolderContents> contents;  // none when the folder could not be listed
  // One node per entry that the walk enters and that could be listed, in
  // the order of their names.
  std::vector<std::shared_ptr<const FolderNode>> subs;
  // Entries here and below. 32 bits keep a node within a smaller block of
  // memory; no index that fits in memory holds more (counting stops there).
  std::uint32_t total = 0;
  std::uint32_t unreadableSubs = 0;  // sub-folders that could not be read, so are not in subs
  std::uint32_t unreadable = 0;      // folders here and below that could not be read
  bool stale = false;       // this folder and everything below may differ from the disk
  bool staleBelow = false;  // this node or one below it is stale

  // The sub-folder node of that exact name, or nullptr.
  const FolderNode* child(std::string_view name) const;
  // Its index in subs, or subs.size().
  size_t childIndex(std::string_view name) const;
};

using NodePtr = std::shared_ptr<const FolderNode>;

// Sets total, unreadable and staleBelow from the node's contents and subs.
void sumUp(FolderNode& node);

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
