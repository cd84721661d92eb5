#include "index/folder_node.h"

#include <algorithm>

#include "index/folder_lookup.h"
#include "platform/paths.h"
#include "platform/unicode.h"
#include "search/walked_entry.h"

FileInfo IndexRecord::info() const {
  FileInfo out;
  out.isDir = flags & kIsDir;
  out.isLink = flags & kIsLink;
  out.isJunction = flags & kIsJunction;
  out.hiddenAttr = flags & kHiddenAttr;
  out.isRegular = flags & kIsRegular;
  out.hardLinked = flags & kHardLinked;
  out.size = size;
  out.modifiedMs = modifiedMs;
  out.createdMs = createdMs;
  return out;
}

bool IndexRecord::isWalkedFolder() const {
  const FileInfo known = info();
  return walkedAs(kind, hasInfo() ? &known : nullptr) == WalkedAs::folder;
}

IndexRecord makeRecord(EntryKind kind, const std::optional<FileInfo>& info) {
  IndexRecord r;
  r.kind = kind;
  if (!info) return r;
  r.flags = IndexRecord::kHasInfo;
  if (info->isDir) r.flags |= IndexRecord::kIsDir;
  if (info->isLink) r.flags |= IndexRecord::kIsLink;
  if (info->isJunction) r.flags |= IndexRecord::kIsJunction;
  if (info->hiddenAttr) r.flags |= IndexRecord::kHiddenAttr;
  if (info->isRegular) r.flags |= IndexRecord::kIsRegular;
  if (info->hardLinked) r.flags |= IndexRecord::kHardLinked;
  r.size = info->size;
  r.modifiedMs = info->modifiedMs;
  r.createdMs = info->createdMs;
  return r;
}

FolderContents::FolderContents(std::span<const IndexRecord> records, std::string_view names)
    : FolderContents(filled(records.size(), names.size(), [&](std::span<IndexRecord> r, std::span<char> n) {
        std::ranges::copy(records, r.begin());
        std::ranges::copy(names, n.begin());
      })) {}

FolderContents::FolderContents(const FolderContents& other)
    : FolderContents(other.records(), other.names()) {}

FolderContents& FolderContents::operator=(const FolderContents& other) {
  if (this != &other) *this = FolderContents(other);
  return *this;
}

void FolderContents::allocate(size_t count, size_t namesBytes) {
  const size_t bytes = count * sizeof(IndexRecord) + namesBytes;
  // IndexRecord needs no more alignment than operator new[] gives.
  data_ = bytes ? std::make_unique_for_overwrite<std::byte[]>(bytes) : nullptr;
  count_ = static_cast<std::uint32_t>(count);
  namesSize_ = static_cast<std::uint32_t>(namesBytes);
}

std::string_view FolderContents::name(size_t index) const {
  const IndexRecord* r = recordData();
  const std::uint32_t begin = index == 0 ? 0 : r[index - 1].nameEnd;
  return names().substr(begin, r[index].nameEnd - begin);
}

size_t FolderContents::find(std::string_view wanted) const {
  size_t low = 0, high = size();
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (name(mid) < wanted) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low < size() && name(low) == wanted ? low : size();
}

bool FolderContents::sameAs(const FolderContents& other) const {
  return names() == other.names() && std::ranges::equal(records(), other.records());
}

void FolderContents::setInfo(size_t index, const IndexRecord& record) {
  IndexRecord& r = recordData()[index];
  const std::uint32_t nameEnd = r.nameEnd;
  r = record;
  r.nameEnd = nameEnd;
}

std::optional<FolderContents> readFolder(const std::string& folder, std::string* whyNot, const DirHandle* parent,
                                         std::shared_ptr<const DirHandle>* opened) {
  const std::unique_ptr<DirListing> listing = DirListing::open(folder, parent, whyNot);
  if (!listing) return std::nullopt;
  if (opened) *opened = listing->handle();
  const std::vector<DirEntry>& entries = listing->entries();
  size_t bytes = 0;
  for (const DirEntry& e : entries) bytes += e.name.size();
  // Offsets are 32 bits: a folder whose names alone pass 4 GiB is not kept.
  if (bytes > UINT32_MAX) return std::nullopt;
  return FolderContents::filled(
      entries.size(), bytes, [&](std::span<IndexRecord> records, std::span<char> names) {
        std::uint32_t nameEnd = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
          FileInfo info;
          const bool known = listing->entryInfo(i, info);
          const std::string& name = entries[i].name;
          std::copy(name.begin(), name.end(), names.begin() + nameEnd);
          nameEnd += static_cast<std::uint32_t>(name.size());
          records[i] = makeRecord(entries[i].kind, known ? std::optional(info) : std::nullopt);
          records[i].nameEnd = nameEnd;
        }
      });
}

size_t FolderNode::childIndex(std::string_view wanted) const {
  const auto it = std::lower_bound(subs.begin(), subs.end(), wanted,
                                   [](const NodePtr& node, std::string_view n) { return node->name < n; });
  return it != subs.end() && (*it)->name == wanted ? static_cast<size_t>(it - subs.begin()) : subs.size();
}

const FolderNode* FolderNode::child(std::string_view wanted) const {
  const size_t i = childIndex(wanted);
  return i < subs.size() ? subs[i].get() : nullptr;
}

void sumUp(FolderNode& node) {
  std::uint64_t total = node.contents ? node.contents->size() : 0;
  std::uint64_t unreadable = node.unreadableSubs;
  node.staleBelow = node.stale;
  for (const NodePtr& sub : node.subs) {
    total += sub->total;
    unreadable += sub->unreadable;
    node.staleBelow = node.staleBelow || sub->staleBelow;
  }
  node.total = static_cast<std::uint32_t>(std::min<std::uint64_t>(total, UINT32_MAX));
  node.unreadable = static_cast<std::uint32_t>(std::min<std::uint64_t>(unreadable, UINT32_MAX));
}

bool equalIgnoringCase(std::string_view a, std::string_view b) { return a == b || toLower(a) == toLower(b); }

void appendElement(std::string& path, std::string_view name) {
  if (path.empty() || path.back() != pathSeparator()) path += pathSeparator();
  path += name;
}

std::optional<std::vector<std::string_view>> relativeElements(std::string_view root, std::string_view folder,
                                                              bool ignoreCase) {
  const char sep = pathSeparator();
  if (folder.size() < root.size()) return std::nullopt;
  if (!(ignoreCase ? equalIgnoringCase(root, folder.substr(0, root.size())) : folder.starts_with(root)))
    return std::nullopt;
  std::string_view rest = folder.substr(root.size());
  if (!rest.empty() && !root.ends_with(sep)) {
    if (rest.front() != sep) return std::nullopt;
    rest.remove_prefix(1);
  }
  std::vector<std::string_view> out;
  while (!rest.empty()) {
    const size_t end = rest.find(sep);
    out.push_back(rest.substr(0, end));
    if (out.back().empty()) return std::nullopt;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return out;
}

const FolderNode* findNode(const FolderNode& root, const std::vector<std::string_view>& elements,
                           bool ignoreCase, bool* passedStale) {
  return followElements(NodeTree(), &root, elements, ignoreCase, passedStale).value_or(nullptr);
}

namespace {

NodePtr replaceBelow(const FolderNode& node, const std::vector<std::string_view>& elements, size_t depth,
                     const NodePtr& replacement) {
  const std::string_view name = elements[depth];
  const size_t i = node.childIndex(name);
  auto copy = std::make_shared<FolderNode>(node);
  if (depth + 1 == elements.size()) {
    if (i < copy->subs.size()) {
      if (replacement) {
        copy->subs[i] = replacement;
      } else {
        copy->subs.erase(copy->subs.begin() + static_cast<std::ptrdiff_t>(i));
      }
    } else {
      const size_t at = node.contents ? node.contents->find(name) : 0;
      if (!replacement || !node.contents || at == node.contents->size() ||
          !node.contents->records()[at].isWalkedFolder())
        return nullptr;
      const auto pos = std::lower_bound(copy->subs.begin(), copy->subs.end(), name,
                                        [](const NodePtr& n, std::string_view w) { return n->name < w; });
      copy->subs.insert(pos, replacement);
    }
  } else {
    if (i == node.subs.size()) return nullptr;
    NodePtr sub = replaceBelow(*node.subs[i], elements, depth + 1, replacement);
    if (!sub) return nullptr;
    copy->subs[i] = std::move(sub);
  }
  sumUp(*copy);
  return copy;
}

}  // namespace

NodePtr replaceNode(const NodePtr& root, const std::vector<std::string_view>& elements, NodePtr replacement) {
  if (elements.empty()) return replacement ? replacement : root;
  NodePtr out = replaceBelow(*root, elements, 0, replacement);
  return out ? out : root;
}
