/*
 * Turns a folder's listing into a compact byte block and joins such blocks into a tree of counted
 * nodes. readFolder yields records and names; Packing measures them, FolderContents::write lays
 * them out, and record() and name() decode them by the widths in the block's header. A node comes
 * from make(), complete at once, or from draft(), whose slots are filled before finish() closes
 * the gaps and adds up the totals. Sub-folders must be finished before their parent, since sumUp()
 * reads their totals. replaceNode rebuilds the nodes along one path with make() and shares the
 * rest.
 */
#include "index/folder_node.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>

#include "index/folder_lookup.h"
#include "platform/paths.h"
#include "platform/unicode.h"
#include "search/walked_entry.h"

// For a record without kHasInfo, as makeRecord leaves it, this gives false flags and zero numbers,
// so callers must check hasInfo() to tell unread information from a real zero.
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
  // Passes null instead of zeroed information when none was read, so that an unread entry is not
  // judged by flags that mean nothing.
  return walkedAs(kind, hasInfo() ? &known : nullptr) == WalkedAs::folder;
}

// nameEnd stays 0 here; readFolder sets it once the name has been appended.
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
  // The bytes not read stay zero, so a short number is widened correctly; width 0 touches no
  // memory and gives 0.
  std::uint64_t v = 0;
  // Each case has a constant size, which lets memcpy become plain loads instead of a call with a
  // variable length.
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

// Keeps only the low `width` bytes, so the caller must have chosen a width of at least
// bytesFor(v). 0x1234 at width 2 is written as 34 12; width 0 writes nothing.
void writeUnsigned(std::byte* at, unsigned width, std::uint64_t v) { std::memcpy(at, &v, width); }

// 0 needs no byte at all, 255 needs one, 256 (nine bits) needs two, and the largest value needs
// eight.
unsigned bytesFor(std::uint64_t v) { return static_cast<unsigned>((std::bit_width(v) + 7) / 8); }

// Folds the sign into the lowest bit so that small negative distances stay short: -1 becomes 1, 1
// becomes 2, -2 becomes 3. Without it, -1 would take eight bytes.
std::uint64_t zigzag(std::uint64_t d) { return (d << 1) ^ (0 - (d >> 63)); }
std::uint64_t unzigzag(std::uint64_t z) { return (z >> 1) ^ (0 - (z & 1)); }

// How the block keeps each smallest number: the smallest creation time as
// its distance from the smallest change time, which lies close by in most
// folders (a few bytes instead of six).
std::uint64_t storedBase(const std::array<std::int64_t, 3>& low, size_t i) {
  // The subtraction is done unsigned, where wrapping is defined. With smallest change time 1000
  // and creation time 990, the distance -10 is kept as 19, in one byte.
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
  // Single-byte members leave no padding, so the struct matches the block's first seven bytes as
  // write() copies them: the name width at 0, the widths at 1, the base widths at 4. layout()
  // depends on this order.
  std::uint8_t nameWidth;  // 1, 2 or 4
  std::array<std::uint8_t, 3> width;
  std::array<std::uint8_t, 3> baseWidth;

  static constexpr size_t kFixedBytes = 7;
  // Between 7 and 31, so it fits the one byte FolderContents keeps it in.
  size_t headerBytes() const { return kFixedBytes + baseWidth[0] + baseWidth[1] + baseWidth[2]; }
  // The 2 stands for the kind and flags bytes. With one-byte name ends and number widths 2, 1 and
  // 1, a record takes 1 + 2 + 4 = 7 bytes; the maximum is 30.
  size_t stride() const { return nameWidth + 2u + width[0] + width[1] + width[2]; }
  std::uint64_t stored(const std::byte* block, size_t i) const {
    size_t at = kFixedBytes;
    // The smallest numbers lie back to back in varying widths, so the widths before `i` must be
    // added up to reach it.
    for (size_t j = 0; j < i; ++j) at += baseWidth[j];
    return readUnsigned(block + at, baseWidth[i]);
  }
  // The smallest of number `i` (see storedBase).
  std::int64_t base(const std::byte* block, size_t i) const {
    if (i != 2) return static_cast<std::int64_t>(stored(block, i));
    // Undoes storedBase: the creation time is the change time's base plus the signed distance,
    // again with unsigned wrapping.
    return static_cast<std::int64_t>(stored(block, 1) + unzigzag(stored(block, 2)));
  }
};

// Where the numbers of a folder's records go in its block, and how large
// the block is.
struct FolderContents::Packing {
  Packing(std::span<const IndexRecord> records, std::string_view names) {
    // Leaves bytes at 0, which the constructor and write() take to mean that no block is needed.
    if (records.empty()) return;
    // Entries whose information could not be read hold none: they count
    // for no folder's smallest or largest number.
    std::array<std::int64_t, 3> high{};
    bool any = false;
    for (const IndexRecord& r : records) {
      if (!r.hasInfo()) continue;
      const auto n = numbersOf(r);
      for (size_t j = 0; j < 3; ++j) {
        // The first record with information sets both limits; starting from the initial 0 would
        // pull every positive minimum down to 0. If no record has information, both stay 0 and all
        // the widths are 0.
        low[j] = any ? std::min(low[j], n[j]) : n[j];
        high[j] = any ? std::max(high[j], n[j]) : n[j];
      }
      any = true;
    }
    // The largest name end equals names.size(), so that alone decides the width: 255 bytes of
    // names still fit one byte, 256 need two.
    layout.nameWidth = names.size() <= UINT8_MAX ? 1 : names.size() <= UINT16_MAX ? 2 : 4;
    // Sizes from 100 to 1000 give a difference of 900 and so two bytes per record; a number equal
    // in all records with information takes none. A negative smallest size or change time takes
    // eight bytes in the header, as its unsigned bits are stored.
    for (size_t j = 0; j < 3; ++j) {
      // Unsigned arithmetic: the difference of any two 64-bit numbers fits.
      layout.width[j] = static_cast<std::uint8_t>(
          bytesFor(static_cast<std::uint64_t>(high[j]) - static_cast<std::uint64_t>(low[j])));
      layout.baseWidth[j] = static_cast<std::uint8_t>(bytesFor(storedBase(low, j)));
    }
    bytes = layout.headerBytes() + records.size() * layout.stride() + names.size();
  }

  Layout layout{};
  std::array<std::int64_t, 3> low{};
  size_t bytes = 0;  // 0 for a folder without entries, which needs no block
};

FolderContents::FolderContents(std::span<const IndexRecord> records, std::string_view names) {
  const Packing packing(records, names);
  if (packing.bytes == 0) return;
  // write() leaves the object not owning its memory, as it also serves blocks inside a node, so
  // ownership is taken afterwards.
  write(new std::byte[packing.bytes], packing, records, names);
  owned_ = true;
}

void FolderContents::write(std::byte* at, const Packing& packing, std::span<const IndexRecord> records,
                           std::string_view names) {
  // Set even without a block, so an empty folder ends with count 0 and a null data_.
  count_ = static_cast<std::uint32_t>(records.size());
  if (packing.bytes == 0) return;
  const Layout& layout = packing.layout;
  const auto& low = packing.low;
  // These copies must agree with the header bytes written below: recordAt() and nameEnd() use the
  // copies, while record() takes its widths from the header.
  headerBytes_ = static_cast<std::uint8_t>(layout.headerBytes());
  stride_ = static_cast<std::uint8_t>(layout.stride());
  nameWidth_ = layout.nameWidth;
  data_ = at;
  std::memcpy(at, &layout.nameWidth, 1);
  std::memcpy(at + 1, layout.width.data(), 3);
  std::memcpy(at + 4, layout.baseWidth.data(), 3);
  at += Layout::kFixedBytes;
  for (size_t j = 0; j < 3; ++j) {
    writeUnsigned(at, layout.baseWidth[j], storedBase(low, j));
    at += layout.baseWidth[j];
  }
  // Records have no alignment, as their stride may be any number of bytes; everything goes in and
  // out through byte copies.
  for (const IndexRecord& r : records) {
    writeUnsigned(at, layout.nameWidth, r.nameEnd);
    at += layout.nameWidth;
    *at++ = static_cast<std::byte>(r.kind);
    *at++ = static_cast<std::byte>(r.flags);
    const auto n = numbersOf(r);
    for (size_t j = 0; j < 3; ++j) {
      // A record without information holds zeros, and 0 minus a smallest number of 1000 would wrap
      // to a value too wide for the field. It stores 0, which record() never reads as a number.
      const std::uint64_t diff =
          r.hasInfo() ? static_cast<std::uint64_t>(n[j]) - static_cast<std::uint64_t>(low[j]) : 0;
      writeUnsigned(at, layout.width[j], diff);
      at += layout.width[j];
    }
  }
  // The names follow without separators; only the name ends tell them apart.
  std::ranges::copy(names, reinterpret_cast<char*>(at));
}

FolderContents::FolderContents(const FolderContents& other)
    : count_(other.count_), headerBytes_(other.headerBytes_), stride_(other.stride_), nameWidth_(other.nameWidth_) {
  if (!other.data_) return;
  // blockBytes() works from the other's header copies and last name end, so it is asked of
  // `other`, whose block is complete.
  data_ = new std::byte[other.blockBytes()];
  owned_ = true;
  std::memcpy(data_, other.data_, other.blockBytes());
}

FolderContents& FolderContents::operator=(const FolderContents& other) {
  // The copy is complete before the old block is freed, so a failed allocation leaves this object
  // as it was.
  if (this != &other) *this = FolderContents(other);
  return *this;
}

// The pointer moves even when the block lies in a node; the result then does not own it either and
// is valid only while that memory lives. The source is left empty.
FolderContents::FolderContents(FolderContents&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      count_(std::exchange(other.count_, 0)),
      headerBytes_(other.headerBytes_),
      stride_(other.stride_),
      nameWidth_(other.nameWidth_),
      owned_(std::exchange(other.owned_, false)) {}

FolderContents& FolderContents::operator=(FolderContents&& other) noexcept {
  // Moving onto itself would free the block and then drop the pointer to it.
  if (this == &other) return *this;
  if (owned_) delete[] data_;
  data_ = std::exchange(other.data_, nullptr);
  count_ = std::exchange(other.count_, 0);
  headerBytes_ = other.headerBytes_;
  stride_ = other.stride_;
  nameWidth_ = other.nameWidth_;
  owned_ = std::exchange(other.owned_, false);
  return *this;
}

FolderContents::~FolderContents() {
  if (owned_) delete[] data_;
}

size_t FolderContents::blockBytes() const {
  // A header of 12 bytes, three records of 7 and 20 bytes of names make 53.
  return data_ ? headerBytes_ + size_t{count_} * stride_ + names().size() : 0;
}

FolderContents FolderContents::placedAt(std::byte* at) const {
  FolderContents out;
  out.count_ = count_;
  out.headerBytes_ = headerBytes_;
  out.stride_ = stride_;
  out.nameWidth_ = nameWidth_;
  if (data_) {
    // A plain byte copy is enough, because the block holds offsets and no pointers. owned_ stays
    // false in the result, so its destructor leaves `at` alone.
    std::memcpy(at, data_, blockBytes());
    out.data_ = at;
  }
  return out;
}

// Needs a block, so it must not be called for an empty folder.
const FolderContents::Layout& FolderContents::layout() const {
  // Only the fixed bytes are read through it; they are single bytes, so
  // any address will do.
  return *reinterpret_cast<const Layout*>(data_);
}

const char* FolderContents::nameData() const {
  // The record one past the last starts where the names start.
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

// The check keeps count_ - 1 from wrapping and nameEnd from reading through a null block.
std::string_view FolderContents::names() const { return {nameData(), count_ ? nameEnd(count_ - 1) : 0}; }

// `index` must be below size(), which also ensures that there is a block.
IndexRecord FolderContents::record(size_t index) const {
  const Layout& l = layout();
  const std::byte* at = recordAt(index);
  IndexRecord r;
  r.nameEnd = static_cast<std::uint32_t>(readUnsigned(at, l.nameWidth));
  at += l.nameWidth;
  r.kind = static_cast<EntryKind>(*at++);
  r.flags = static_cast<std::uint8_t>(*at++);
  // The numbers stay 0, just as makeRecord leaves them, so a record without information compares
  // equal after packing.
  if (!r.hasInfo()) return r;
  std::array<std::int64_t, 3> n;
  for (size_t j = 0; j < 3; ++j) {
    n[j] = static_cast<std::int64_t>(static_cast<std::uint64_t>(l.base(data_, j)) +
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
  // Each record keeps only its end: with ends 2 and 5, entry 1 is the three bytes from 2 to 5.
  const std::uint32_t begin = index == 0 ? 0 : nameEnd(index - 1);
  return {nameData() + begin, nameEnd(index) - begin};
}

// Narrows to the first name not less than `wanted`, which is right only while names are in
// ascending byte order. Among "a", "c", "e", looking for "c" tries index 1, then 0, and stops at
// 1.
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
  // Compares decoded records, not raw blocks: after setInfo in place, the widths and bases may
  // differ from those a fresh packing would choose, though the entries are equal.
  for (size_t i = 0; i < count_; ++i)
    if (record(i) != other.record(i)) return false;
  return true;
}

void FolderContents::setInfo(size_t index, const IndexRecord& record) {
  IndexRecord changed = record;
  // The given record's nameEnd is ignored, since it may come straight from makeRecord, where it is
  // 0.
  changed.nameEnd = nameEnd(index);
  // In place while the numbers fit the folder's widths, as they do when
  // what was read again is what the listing read.
  const Layout& l = layout();
  std::byte* at = data_ + headerBytes_ + index * stride_ + nameWidth_;
  std::array<std::uint64_t, 3> diffs{};
  bool fits = true;
  if (changed.hasInfo()) {
    const auto n = numbersOf(changed);
    for (size_t j = 0; j < 3; ++j) {
      const std::int64_t base = l.base(data_, j);
      diffs[j] = static_cast<std::uint64_t>(n[j]) - static_cast<std::uint64_t>(base);
      // With base 100 and width 1, 355 still fits (difference 255), while 356 needs two bytes and
      // 99 lies below the base; both lead to repacking.
      fits = fits && n[j] >= base && bytesFor(diffs[j]) <= l.width[j];
    }
  }
  if (!fits) {
    // Repacks all entries with new bases and widths. The names are read from the old block, which
    // stays until the new one is built. Contents lying in a node move to a block of their own, and
    // their room in the node goes unused. `l` and `at` no longer belong to this block afterwards,
    // hence the return.
    std::vector<IndexRecord> records = unpacked();
    records[index] = changed;
    *this = FolderContents(records, names());
    return;
  }
  *at++ = static_cast<std::byte>(changed.kind);
  *at++ = static_cast<std::byte>(changed.flags);
  // A record without information overwrites the old numbers with zeros.
  for (size_t j = 0; j < 3; ++j) {
    writeUnsigned(at, l.width[j], diffs[j]);
    at += l.width[j];
  }
}

std::optional<FolderListing> readFolder(const std::string& folder, std::string* whyNot, const DirHandle* parent,
                                        std::shared_ptr<const DirHandle>* opened, const BeforeReading& beforeReading) {
  const std::unique_ptr<DirListing> listing = DirListing::open(folder, parent, whyNot, beforeReading);
  if (!listing) return std::nullopt;
  // Handed out before the names are measured, so `opened` may be set even when the result is
  // nullopt.
  if (opened) *opened = listing->handle();
  const std::vector<DirEntry>& entries = listing->entries();
  size_t bytes = 0;
  for (const DirEntry& e : entries) bytes += e.name.size();
  // Offsets are 32 bits: a folder whose names alone pass 4 GiB is not kept.
  if (bytes > UINT32_MAX) return std::nullopt;
  FolderListing out;
  out.records.resize(entries.size());
  out.names.reserve(bytes);
  // Records keep the listing's order and nothing here sorts them, though FolderContents::find
  // relies on ascending names.
  for (size_t i = 0; i < entries.size(); ++i) {
    FileInfo info;
    const bool known = listing->entryInfo(i, info);
    out.names += entries[i].name;
    out.records[i] = makeRecord(entries[i].kind, known ? std::optional(info) : std::nullopt);
    // Taken after the append, so "ab" followed by "c" gives the ends 2 and 3.
    out.records[i].nameEnd = static_cast<std::uint32_t>(out.names.size());
  }
  return out;
}

NodePtr FolderNode::create(std::string_view name, size_t contentBytes, std::span<const NodePtr> subs,
                           size_t room) {
  room = std::max(room, subs.size());
  // One allocation holds the node, the slots, the name and the contents, in that order; the slots
  // come first because they need alignment and the bytes behind them do not.
  const size_t bytes = sizeof(FolderNode) + room * sizeof(NodePtr) + name.size() + contentBytes;
  // The node starts with one holder, and the private NodePtr constructor adopts it without
  // counting again.
  NodePtr out(new (::operator new(bytes)) FolderNode());
  FolderNode& node = *out.node_;
  node.subCount_ = static_cast<std::uint32_t>(room);
  NodePtr* slots = node.slots();
  // The memory is raw, so every slot must be constructed, even the empty ones. Copying a sub adds
  // a holder to it, which is how unchanged sub-folders are shared.
  for (size_t i = 0; i < room; ++i) new (slots + i) NodePtr(i < subs.size() ? subs[i] : nullptr);
  std::ranges::copy(name, reinterpret_cast<char*>(slots + room));
  node.nameSize_ = static_cast<std::uint32_t>(name.size());
  return out;
}

// Depends on subCount_ and nameSize_, so it is valid only after create() has set both.
std::byte* FolderNode::contentsRoom() { return reinterpret_cast<std::byte*>(slots() + subCount_) + nameSize_; }

NodePtr FolderNode::make(std::string_view name, const FolderContents& contents, std::span<const NodePtr> subs,
                         bool stale, std::uint32_t unreadableSubs) {
  NodePtr out = create(name, contents.blockBytes(), subs, subs.size());
  FolderNode& node = *out.node_;
  // The contents are copied into the node's own block, so the caller's may go away afterwards.
  node.contents_ = contents.placedAt(node.contentsRoom());
  node.stale = stale;
  node.unreadableSubs = unreadableSubs;
  node.sumUp();
  return out;
}

NodePtr FolderNode::draft(std::string_view name, std::span<const IndexRecord> records, std::string_view names,
                          size_t room) {
  // Measured once and used twice: for the size of the allocation and for writing into it. The
  // totals stay 0 until finish().
  const FolderContents::Packing packing(records, names);
  NodePtr out = create(name, packing.bytes, {}, room);
  FolderNode& node = *out.node_;
  node.contents_.write(node.contentsRoom(), packing, records, names);
  return out;
}

FolderNode::~FolderNode() {
  NodePtr* slots = this->slots();
  // The slots were built by placement new, so nothing else destroys them. Each gives up its hold
  // on a sub-folder, which may free that one in turn; NodePtr::release frees the memory itself.
  for (size_t i = 0; i < subCount_; ++i) slots[i].~NodePtr();
}

// The sub-folders are shared as they are and keep their own stale marks; the mark on this node
// covers them.
NodePtr FolderNode::staleCopy() const { return make(name(), contents_, subs(), true, unreadableSubs); }

void FolderNode::finish() {
  NodePtr* slots = this->slots();
  // Moves the filled slots forward in their order. Moving from a NodePtr leaves it null, so the
  // slots past `kept` hold no node.
  const auto kept = static_cast<std::uint32_t>(std::remove(slots, slots + subCount_, nullptr) - slots);
  if (kept < subCount_) {
    // The name and the contents follow the slots kept; the empty slots
    // hold nothing to destroy. Contents moved out (setInfo) stay there.
    const bool placed = contents_.data_ && !contents_.owned_;
    const auto* from = reinterpret_cast<const std::byte*>(slots + subCount_);
    auto* to = reinterpret_cast<std::byte*>(slots + kept);
    // The ranges may overlap, hence memmove. Dropping 2 of 5 slots shifts the name and the block
    // down by two pointers. The block's size is read through the old data_, so the pointer is
    // changed only afterwards.
    std::memmove(to, from, nameSize_ + (placed ? contents_.blockBytes() : 0));
    if (placed) contents_.data_ = to + nameSize_;
    // Changed last, because `from` was found with the old count, and name() looks behind the slots
    // counted here.
    subCount_ = kept;
  }
  sumUp();
}

size_t FolderNode::childIndex(std::string_view wanted) const {
  const std::span<const NodePtr> all = subs();
  // Needs subs() in ascending byte order of names, the same order FolderContents::find relies on.
  const auto it = std::lower_bound(all.begin(), all.end(), wanted,
                                   [](const NodePtr& node, std::string_view n) { return node->name() < n; });
  return it != all.end() && (*it)->name() == wanted ? static_cast<size_t>(it - all.begin()) : all.size();
}

const FolderNode* FolderNode::child(std::string_view wanted) const {
  const size_t i = childIndex(wanted);
  return i < subCount_ ? subs()[i].get() : nullptr;
}

void FolderNode::sumUp() {
  // Summed in 64 bits, so that the limit below is applied to the true sum instead of one that has
  // wrapped. A folder of 3 entries whose one sub-folder totals 5 has 8.
  std::uint64_t all = contents_.size();
  std::uint64_t unreadableHere = unreadableSubs;
  staleBelow = stale;
  for (const NodePtr& sub : subs()) {
    all += sub->total;
    unreadableHere += sub->unreadable;
    staleBelow = staleBelow || sub->staleBelow;
  }
  total = static_cast<std::uint32_t>(std::min<std::uint64_t>(all, UINT32_MAX));
  unreadable = static_cast<std::uint32_t>(std::min<std::uint64_t>(unreadableHere, UINT32_MAX));
}

// Equal bytes settle it without converting either name.
bool equalIgnoringCase(std::string_view a, std::string_view b) { return a == b || toLower(a) == toLower(b); }

void appendElement(std::string& path, std::string_view name) {
  // A path that already ends in the separator, such as "/", gives "/a" and not "//a"; an empty
  // path gets a leading separator.
  if (path.empty() || path.back() != pathSeparator()) path += pathSeparator();
  path += name;
}

// The elements are views into `folder`, so its characters must outlive them. A folder equal to the
// root gives an empty list, not nullopt.
std::optional<std::vector<std::string_view>> relativeElements(std::string_view root, std::string_view folder,
                                                              bool ignoreCase) {
  const char sep = pathSeparator();
  if (folder.size() < root.size()) return std::nullopt;
  if (!(ignoreCase ? equalIgnoringCase(root, folder.substr(0, root.size())) : folder.starts_with(root)))
    return std::nullopt;
  std::string_view rest = folder.substr(root.size());
  if (!rest.empty() && !root.ends_with(sep)) {
    // Keeps "/rx" from counting as below "/r". A root that ends in a separator has already used it
    // up.
    if (rest.front() != sep) return std::nullopt;
    rest.remove_prefix(1);
  }
  std::vector<std::string_view> out;
  while (!rest.empty()) {
    const size_t end = rest.find(sep);
    out.push_back(rest.substr(0, end));
    // A doubled separator makes the path invalid, while a single one at the end is accepted: "a/"
    // gives just "a".
    if (out.back().empty()) return std::nullopt;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return out;
}

const FolderNode* findNode(const FolderNode& root, const std::vector<std::string_view>& elements,
                           bool ignoreCase, bool* passedStale) {
  // A lookup that ends without a value becomes nullptr.
  return followElements(NodeTree(), &root, elements, ignoreCase, passedStale).value_or(nullptr);
}

namespace {

// Returns a copy of `node` with the change made at `depth` or deeper, or null when the path cannot
// be followed, which each level passes up. `elements` must not be empty.
NodePtr replaceBelow(const FolderNode& node, const std::vector<std::string_view>& elements, size_t depth,
                     const NodePtr& replacement) {
  const std::string_view name = elements[depth];
  const size_t i = node.childIndex(name);
  std::vector<NodePtr> subs(node.subs().begin(), node.subs().end());
  if (depth + 1 == elements.size()) {
    if (i < subs.size()) {
      if (replacement) {
        subs[i] = replacement;
      } else {
        subs.erase(subs.begin() + static_cast<std::ptrdiff_t>(i));
      }
    } else {
      const FolderContents& contents = node.contents();
      const size_t at = contents.find(name);
      // Only a folder the parent lists and a walk enters may be added, which keeps the rule that
      // each sub-node belongs to such an entry. Removing a node that is not there ends here too.
      if (!replacement || at == contents.size() || !contents.record(at).isWalkedFolder()) return nullptr;
      // Inserting at the place its name sorts to keeps childIndex's binary search working.
      const auto pos = std::lower_bound(subs.begin(), subs.end(), name,
                                        [](const NodePtr& n, std::string_view w) { return n->name() < w; });
      subs.insert(pos, replacement);
    }
  } else {
    if (i == subs.size()) return nullptr;
    NodePtr sub = replaceBelow(*subs[i], elements, depth + 1, replacement);
    if (!sub) return nullptr;
    subs[i] = std::move(sub);
  }
  // make() recounts the totals from the new list, so a change far below reaches the sums of every
  // ancestor up to the root.
  return FolderNode::make(node.name(), node.contents(), subs, node.stale, node.unreadableSubs);
}

}  // namespace

NodePtr replaceNode(const NodePtr& root, const std::vector<std::string_view>& elements, NodePtr replacement) {
  // The root itself can be replaced but not removed: without a replacement it stays.
  if (elements.empty()) return replacement ? replacement : root;
  NodePtr out = replaceBelow(*root, elements, 0, replacement);
  // On failure the caller gets the very same root node, so comparing the two pointers shows
  // whether anything was changed.
  return out ? out : root;
}
