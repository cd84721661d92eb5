#include "index/folder_node.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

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

namespace {

// Little-endian, as both targets are; `width` is 0 to 8.
std::uint64_t readUnsigned(const std::byte* at, unsigned width) {
  std::uint64_t v = 0;
  switch (width) {
    case 8: std::memcpy(&v, at, 8); break;
    case 7: std::memcpy(&v, at, 7); break;
    case 6: std::memcpy(&v, at, 6); break;
    case 5: std::memcpy(&v, at, 5); break;
    case 4: std::memcpy(&v, at, 4); break;
    case 3: std::memcpy(&v, at, 3); break;
    case 2: std::memcpy(&v, at, 2); break;
    case 1: std::memcpy(&v, at, 1); break;
    default: break;
  }
  return v;
}

void writeUnsigned(std::byte* at, unsigned width, std::uint64_t v) { std::memcpy(at, &v, width); }

unsigned bytesFor(std::uint64_t v) { return static_cast<unsigned>((std::bit_width(v) + 7) / 8); }

std::uint64_t zigzag(std::uint64_t d) { return (d << 1) ^ (0 - (d >> 63)); }
std::uint64_t unzigzag(std::uint64_t z) { return (z >> 1) ^ (0 - (z & 1)); }

// How the block keeps each smallest number: the smallest creation time as
// its distance from the smallest change time, which lies close by in most
// folders (a few bytes instead of six).
std::uint64_t storedBase(const std::array<std::int64_t, 3>& low, size_t i) {
  const auto bits = [&](size_t j) { return static_cast<std::uint64_t>(low[j]); };
  return i == 2 ? zigzag(bits(2) - bits(1)) : bits(i);
}

// A record's three numbers, in the order the block keeps them.
std::array<std::int64_t, 3> numbersOf(const IndexRecord& r) { return {r.size, r.modifiedMs, r.createdMs}; }

}  // namespace

// The block's first bytes: the width of each record's name end, of each of
// its numbers' differences and of each smallest number, then the smallest
// numbers themselves; the records follow.
struct FolderContents::Layout {
  std::uint8_t nameWidth;  // 1, 2 or 4
  std::array<std::uint8_t, 3> width;
  std::array<std::uint8_t, 3> baseWidth;

  static constexpr size_t kFixedBytes = 7;
  size_t headerBytes() const { return kFixedBytes + baseWidth[0] + baseWidth[1] + baseWidth[2]; }
  size_t stride() const { return nameWidth + 2u + width[0] + width[1] + width[2]; }
  std::uint64_t stored(const std::byte* block, size_t i) const {
    size_t at = kFixedBytes;
    for (size_t j = 0; j < i; ++j) at += baseWidth[j];
    return readUnsigned(block + at, baseWidth[i]);
  }
  // The smallest of number `i` (see storedBase).
  std::int64_t base(const std::byte* block, size_t i) const {
    if (i != 2) return static_cast<std::int64_t>(stored(block, i));
    return static_cast<std::int64_t>(stored(block, 1) + unzigzag(stored(block, 2)));
  }
};

FolderContents::FolderContents(std::span<const IndexRecord> records, std::string_view names) {
  count_ = static_cast<std::uint32_t>(records.size());
  if (records.empty()) return;
  // Entries whose information could not be read hold none: they count
  // for no folder's smallest or largest number.
  std::array<std::int64_t, 3> low{}, high{};
  bool any = false;
  for (const IndexRecord& r : records) {
    if (!r.hasInfo()) continue;
    const auto n = numbersOf(r);
    for (size_t j = 0; j < 3; ++j) {
      low[j] = any ? std::min(low[j], n[j]) : n[j];
      high[j] = any ? std::max(high[j], n[j]) : n[j];
    }
    any = true;
  }
  Layout layout{};
  layout.nameWidth = names.size() <= UINT8_MAX ? 1 : names.size() <= UINT16_MAX ? 2 : 4;
  for (size_t j = 0; j < 3; ++j) {
    // Unsigned arithmetic: the difference of any two 64-bit numbers fits.
    layout.width[j] = static_cast<std::uint8_t>(
        bytesFor(static_cast<std::uint64_t>(high[j]) - static_cast<std::uint64_t>(low[j])));
    layout.baseWidth[j] = static_cast<std::uint8_t>(bytesFor(storedBase(low, j)));
  }
  const size_t header = layout.headerBytes(), stride = layout.stride();
  headerBytes_ = static_cast<std::uint8_t>(header);
  stride_ = static_cast<std::uint8_t>(stride);
  nameWidth_ = layout.nameWidth;
  data_ = std::make_unique_for_overwrite<std::byte[]>(header + records.size() * stride + names.size());
  std::byte* at = data_.get();
  std::memcpy(at, &layout.nameWidth, 1);
  std::memcpy(at + 1, layout.width.data(), 3);
  std::memcpy(at + 4, layout.baseWidth.data(), 3);
  at += Layout::kFixedBytes;
  for (size_t j = 0; j < 3; ++j) {
    writeUnsigned(at, layout.baseWidth[j], storedBase(low, j));
    at += layout.baseWidth[j];
  }
  for (const IndexRecord& r : records) {
    writeUnsigned(at, layout.nameWidth, r.nameEnd);
    at += layout.nameWidth;
    *at++ = static_cast<std::byte>(r.kind);
    *at++ = static_cast<std::byte>(r.flags);
    const auto n = numbersOf(r);
    for (size_t j = 0; j < 3; ++j) {
      const std::uint64_t diff =
          r.hasInfo() ? static_cast<std::uint64_t>(n[j]) - static_cast<std::uint64_t>(low[j]) : 0;
      writeUnsigned(at, layout.width[j], diff);
      at += layout.width[j];
    }
  }
  std::ranges::copy(names, reinterpret_cast<char*>(at));
}

FolderContents::FolderContents(const FolderContents& other)
    : count_(other.count_), headerBytes_(other.headerBytes_), stride_(other.stride_), nameWidth_(other.nameWidth_) {
  if (!other.data_) return;
  const size_t bytes = headerBytes_ + size_t{count_} * stride_ + other.names().size();
  data_ = std::make_unique_for_overwrite<std::byte[]>(bytes);
  std::memcpy(data_.get(), other.data_.get(), bytes);
}

FolderContents& FolderContents::operator=(const FolderContents& other) {
  if (this != &other) *this = FolderContents(other);
  return *this;
}

const FolderContents::Layout& FolderContents::layout() const {
  // Only the fixed bytes are read through it; they are single bytes, so
  // any address will do.
  return *reinterpret_cast<const Layout*>(data_.get());
}

const char* FolderContents::nameData() const {
  return data_ ? reinterpret_cast<const char*>(recordAt(count_)) : nullptr;
}

std::uint32_t FolderContents::nameEnd(size_t index) const {
  const std::byte* at = recordAt(index);
  switch (nameWidth_) {
    case 1: return static_cast<std::uint8_t>(*at);
    case 2: return static_cast<std::uint32_t>(readUnsigned(at, 2));
    default: return static_cast<std::uint32_t>(readUnsigned(at, 4));
  }
}

std::string_view FolderContents::names() const { return {nameData(), count_ ? nameEnd(count_ - 1) : 0}; }

IndexRecord FolderContents::record(size_t index) const {
  const Layout& l = layout();
  const std::byte* at = recordAt(index);
  IndexRecord r;
  r.nameEnd = static_cast<std::uint32_t>(readUnsigned(at, l.nameWidth));
  at += l.nameWidth;
  r.kind = static_cast<EntryKind>(*at++);
  r.flags = static_cast<std::uint8_t>(*at++);
  if (!r.hasInfo()) return r;
  std::array<std::int64_t, 3> n;
  for (size_t j = 0; j < 3; ++j) {
    n[j] = static_cast<std::int64_t>(static_cast<std::uint64_t>(l.base(data_.get(), j)) +
                                     readUnsigned(at, l.width[j]));
    at += l.width[j];
  }
  r.size = n[0];
  r.modifiedMs = n[1];
  r.createdMs = n[2];
  return r;
}

EntryKind FolderContents::kind(size_t index) const {
  return static_cast<EntryKind>(recordAt(index)[nameWidth_]);
}

std::string_view FolderContents::name(size_t index) const {
  const std::uint32_t begin = index == 0 ? 0 : nameEnd(index - 1);
  return {nameData() + begin, nameEnd(index) - begin};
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

std::vector<IndexRecord> FolderContents::unpacked() const {
  std::vector<IndexRecord> out;
  out.reserve(count_);
  for (size_t i = 0; i < count_; ++i) out.push_back(record(i));
  return out;
}

bool FolderContents::sameAs(const FolderContents& other) const {
  if (count_ != other.count_ || names() != other.names()) return false;
  for (size_t i = 0; i < count_; ++i)
    if (record(i) != other.record(i)) return false;
  return true;
}

void FolderContents::setInfo(size_t index, const IndexRecord& record) {
  IndexRecord changed = record;
  changed.nameEnd = nameEnd(index);
  // In place while the numbers fit the folder's widths, as they do when
  // what was read again is what the listing read.
  const Layout& l = layout();
  std::byte* at = data_.get() + headerBytes_ + index * stride_ + nameWidth_;
  std::array<std::uint64_t, 3> diffs{};
  bool fits = true;
  if (changed.hasInfo()) {
    const auto n = numbersOf(changed);
    for (size_t j = 0; j < 3; ++j) {
      const std::int64_t base = l.base(data_.get(), j);
      diffs[j] = static_cast<std::uint64_t>(n[j]) - static_cast<std::uint64_t>(base);
      fits = fits && n[j] >= base && bytesFor(diffs[j]) <= l.width[j];
    }
  }
  if (!fits) {
    std::vector<IndexRecord> records = unpacked();
    records[index] = changed;
    *this = FolderContents(records, names());
    return;
  }
  *at++ = static_cast<std::byte>(changed.kind);
  *at++ = static_cast<std::byte>(changed.flags);
  for (size_t j = 0; j < 3; ++j) {
    writeUnsigned(at, l.width[j], diffs[j]);
    at += l.width[j];
  }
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
  std::vector<IndexRecord> records(entries.size());
  std::string names;
  names.reserve(bytes);
  for (size_t i = 0; i < entries.size(); ++i) {
    FileInfo info;
    const bool known = listing->entryInfo(i, info);
    names += entries[i].name;
    records[i] = makeRecord(entries[i].kind, known ? std::optional(info) : std::nullopt);
    records[i].nameEnd = static_cast<std::uint32_t>(names.size());
  }
  return FolderContents(records, names);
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
          !node.contents->record(at).isWalkedFolder())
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
