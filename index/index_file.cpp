/*
 * Writes folder trees into one checksummed string of bytes and reads them back, either as a view
 * over those bytes or copied into nodes. Opening tests the header, the size, the checksum and last
 * the structure, so that lookups in the view can rely on stored offsets and sorted names without
 * testing them again. A folder number is an index into its own view's table. The writer and the
 * parser must change together, and the version with them.
 */
#include "index/index_file.h"

#include <algorithm>
#include <cstring>

#include "core/locations.h"
#include "platform/paths.h"
#include "platform/random_access_file.h"
#include "platform/user_owned.h"

namespace {

constexpr char kMagic[8] = {'S', 'K', 'I', 'N', 'D', 'E', 'X', '\n'};
// Raise this with any change of the layout: readHeader refuses other versions, which keeps an old
// file from being misread.
constexpr std::uint32_t kVersion = 1;
// The magic, the version, the payload's size and its checksum.
constexpr size_t kHeaderSize = sizeof kMagic + 4 + 8 + 8;
// Deeper trees cannot come from a real disk (paths end long before), and a
// bound keeps a hostile file from exhausting the stack.
constexpr int kMaxDepth = 4096;

// FNV-1a over the payload, eight bytes at a time: quick enough for a
// hundred megabytes, and any damage to a stored word changes it.
std::uint64_t checksum(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    h = (h ^ word) * 0x100000001b3ULL;
  }
  // The bytes after the last full word go in one by one: 19 bytes make two words and three single
  // bytes.
  for (; i < bytes.size(); ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3ULL;
  return h;
}

// Both targets are little-endian x86-64; the file is read only where it
// was written.
template <typename T>
void put(std::string& out, T value) {
  // The type decides how many bytes are written, so callers name it where the argument's own type
  // is not the stored one.
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The length comes first, in four bytes, and no NUL follows: "ab" takes six bytes.
void putText(std::string& out, std::string_view text) {
  put<std::uint32_t>(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

// Parser::parse reads these parts in the same order: name, stale byte, entry count, joined names,
// records, number of sub-folders, then each sub-folder in full.
void putNode(std::string& out, const FolderNode& node) {
  putText(out, node.name());
  put<std::uint8_t>(out, node.stale ? 1 : 0);
  const FolderContents& c = node.contents();
  put<std::uint32_t>(out, static_cast<std::uint32_t>(c.size()));
  putText(out, c.names());
  for (size_t i = 0; i < c.size(); ++i) {
    // Written field by field, so that padding inside IndexRecord never reaches the file and a
    // record takes exactly kStoredRecordSize bytes.
    const IndexRecord r = c.record(i);
    put(out, r.size);
    put(out, r.modifiedMs);
    put(out, r.createdMs);
    put(out, r.nameEnd);
    put(out, static_cast<std::uint8_t>(r.kind));
    put(out, r.flags);
  }
  put<std::uint32_t>(out, static_cast<std::uint32_t>(node.subs().size()));
  for (const NodePtr& sub : node.subs()) putNode(out, *sub);
}

class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}

  template <typename T>
  bool get(T& value) {
    // Too few bytes leave both the value and the position as they were.
    if (rest_.size() < sizeof value) return false;
    std::memcpy(&value, rest_.data(), sizeof value);
    rest_.remove_prefix(sizeof value);
    return true;
  }

  bool getText(std::string_view& text) {
    std::uint32_t size;
    // When the text is cut short its length has already been consumed, so a caller has to give up
    // after a failure.
    if (!get(size) || rest_.size() < size) return false;
    text = rest_.substr(0, size);
    rest_.remove_prefix(size);
    return true;
  }

  // The next `size` bytes, where they lie.
  const char* take(size_t size) {
    if (rest_.size() < size) return nullptr;
    const char* at = rest_.data();
    rest_.remove_prefix(size);
    return at;
  }

  bool done() const { return rest_.empty(); }
  size_t left() const { return rest_.size(); }

 private:
  std::string_view rest_;
};

// Thirty bytes. The offsets 24, 28 and 29 used below follow from this order of fields.
constexpr size_t kStoredRecordSize = 8 + 8 + 8 + 4 + 1 + 1;

struct Header {
  std::uint64_t payloadSize = 0;
  std::uint64_t checksum = 0;

  // Cannot wrap for a header that readHeader returned, since that bounds payloadSize.
  std::uint64_t fileSize() const { return kHeaderSize + payloadSize; }
};

// The header at the start of `bytes`; nullopt with `whyNot` said unless it
// is one of this format and version for a file no larger than any index.
std::optional<Header> readHeader(std::string_view bytes, std::string& whyNot) {
  if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    whyNot = "not an index file";
    return std::nullopt;
  }
  Reader in(bytes.substr(sizeof kMagic));
  std::uint32_t version;
  Header header;
  // The length test above covers these three reads, so their results need no look.
  in.get(version);
  in.get(header.payloadSize);
  in.get(header.checksum);
  // Tested before the payload's size, since another version may lay out the rest differently.
  if (version != kVersion) {
    whyNot = "an index file of version " + std::to_string(version);
    return std::nullopt;
  }
  // The header's size is subtracted from the limit rather than added to the claim, as a claim near
  // the top of 64 bits would wrap and pass.
  if (header.payloadSize > kMaxIndexFileBytes - kHeaderSize) {
    whyNot = "its header claims " + std::to_string(header.payloadSize) + " bytes, more than any index holds";
    return std::nullopt;
  }
  return header;
}

// `at` must have a whole stored record behind it. The fields are copied because records follow
// texts of any length and so lie unaligned. The kind is cast unchecked; validRecords tests its
// range.
IndexRecord storedRecord(const char* at) {
  IndexRecord r;
  std::uint8_t kind;
  std::memcpy(&r.size, at, 8);
  std::memcpy(&r.modifiedMs, at + 8, 8);
  std::memcpy(&r.createdMs, at + 16, 8);
  std::memcpy(&r.nameEnd, at + 24, 4);
  std::memcpy(&kind, at + 28, 1);
  std::memcpy(&r.flags, at + 29, 1);
  r.kind = static_cast<EntryKind>(kind);
  return r;
}

std::uint32_t storedNameEnd(const char* records, size_t i) {
  std::uint32_t end;
  std::memcpy(&end, records + i * kStoredRecordSize + 24, 4);
  return end;
}

// Entry `i`'s name among a folder's stored records and names.
std::string_view storedName(const char* records, std::string_view names, size_t i) {
  // A record keeps only where its name ends; the name begins where the one before ended. With
  // names "a.txtb" and ends 5 and 6, entry 1 is "b".
  const std::uint32_t begin = i == 0 ? 0 : storedNameEnd(records, i - 1);
  return names.substr(begin, storedNameEnd(records, i) - begin);
}

}  // namespace

// Reads the folders in the order written (each before those below it),
// checking each, and notes where their parts lie.
class IndexFileView::Parser {
 public:
  Parser(IndexFileView& view, std::string_view payload) : view_(view), in_(payload) {}

  bool run() {
    std::uint32_t count;
    if (!in_.get(count)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::string_view root;
      if (!in_.getText(root)) return false;
      // A tree's top folder is at depth 0, where the name is not tested as an entry's name.
      const std::optional<Folder> folder = parse(0);
      if (!folder) return false;
      view_.places_.push_back({std::string(root), *folder});
    }
    // Bytes left over after the last place make the file ill-formed.
    return in_.done();
  }

 private:
  std::optional<Folder> parse(int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    Stored f;
    std::uint8_t stale;
    if (!in_.getText(f.name) || !in_.get(stale) || stale > 1 || !in_.get(f.count)) return std::nullopt;
    f.stale = f.staleBelow = stale == 1;
    if (depth > 0 && !isEntryName(f.name)) return std::nullopt;
    // Tested before taking, so that take() cannot return nullptr: 90 bytes left allow a count of
    // 3, not 4.
    if (!in_.getText(f.names) || in_.left() / kStoredRecordSize < f.count) return std::nullopt;
    f.records = in_.take(f.count * kStoredRecordSize);
    if (!validRecords(f)) return std::nullopt;
    std::uint32_t subs;
    // Sub-folders are distinct entries of this folder, so there cannot be more of them than
    // entries. This also bounds the reserve below by what the file really holds.
    if (!in_.get(subs) || subs > f.count) return std::nullopt;
    const auto self = static_cast<Folder>(view_.folders_.size());
    // Added before its sub-folders are parsed, since find(self, …) needs its records; where its
    // sub-folders lie is filled in afterwards.
    view_.folders_.push_back(f);
    std::vector<Folder> below;
    below.reserve(subs);
    for (std::uint32_t i = 0; i < subs; ++i) {
      const std::optional<Folder> sub = parse(depth + 1);
      if (!sub) return std::nullopt;
      // Each sub-folder is one its parent lists as a folder, in name order.
      const std::string_view name = view_.folders_[*sub].name;
      // find gives the count when the name is missing, so that has to be ruled out before the
      // record is read.
      const size_t at = view_.find(self, name);
      if (at == f.count || !storedRecord(f.records + at * kStoredRecordSize).isWalkedFolder())
        return std::nullopt;
      // Strictly rising names rule out duplicates and are what the binary search in child() relies
      // on.
      if (!below.empty() && !(view_.folders_[below.back()].name < name)) return std::nullopt;
      below.push_back(*sub);
    }
    // Looked up only now: parsing the sub-folders grows folders_, which may move its elements.
    Stored& done = view_.folders_[self];
    // Each sub-folder has already added its own block, so this folder's numbers lie side by side.
    // If a holds b and d, and b holds c, subs_ becomes c, b, d, and a has firstSub 1 and subCount
    // 2.
    done.firstSub = static_cast<std::uint32_t>(view_.subs_.size());
    done.subCount = subs;
    for (Folder sub : below) done.staleBelow = done.staleBelow || view_.folders_[sub].staleBelow;
    view_.subs_.insert(view_.subs_.end(), below.begin(), below.end());
    return self;
  }

  static bool validRecords(const Stored& f) {
    std::uint32_t begin = 0;
    std::string_view previous;
    for (size_t i = 0; i < f.count; ++i) {
      const IndexRecord r = storedRecord(f.records + i * kStoredRecordSize);
      // An end that does not pass the previous one would mean an empty name or a negative length.
      if (r.nameEnd <= begin || r.nameEnd > f.names.size() || r.kind > EntryKind::unknown) return false;
      const std::string_view name = f.names.substr(begin, r.nameEnd - begin);
      // A name holding a separator, or "..", would lead a walk of the
      // index out of its folder.
      if (!isEntryName(name) || (i > 0 && !(previous < name))) return false;
      previous = name;
      begin = r.nameEnd;
    }
    // The names must be used up exactly; a folder without entries has none.
    return begin == f.names.size();
  }

  IndexFileView& view_;
  Reader in_;
};

std::optional<IndexFileView> IndexFileView::open(std::string_view bytes) {
  std::string whyNot;
  const std::optional<Header> header = readHeader(bytes, whyNot);
  if (!header || bytes.size() != header->fileSize()) return std::nullopt;
  const std::string_view payload = bytes.substr(kHeaderSize);
  // The checksum finds damage; the parser below still has to refuse an ill-formed payload whose
  // checksum matches.
  if (checksum(payload) != header->checksum) return std::nullopt;
  IndexFileView view;
  if (!Parser(view, payload).run()) return std::nullopt;
  return view;
}

// Binary search for the first name not less than `name`, which works because validRecords insisted
// on rising names.
size_t IndexFileView::find(Folder folder, std::string_view name) const {
  const Stored& f = folders_[folder];
  size_t low = 0, high = f.count;
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (storedName(f.records, f.names, mid) < name)
      low = mid + 1;
    else
      high = mid;
  }
  return low < f.count && storedName(f.records, f.names, low) == name ? low : f.count;
}

// An entry may be listed as a folder and still have no sub-folder stored here; that gives nullopt
// too.
std::optional<IndexFileView::Folder> IndexFileView::child(Folder folder, std::string_view name) const {
  const Stored& f = folders_[folder];
  const auto first = subs_.begin() + f.firstSub;
  const auto last = first + f.subCount;
  const auto at = std::lower_bound(first, last, name,
                                   [&](Folder sub, std::string_view n) { return folders_[sub].name < n; });
  if (at == last || folders_[*at].name != name) return std::nullopt;
  return *at;
}

std::span<const IndexFileView::Folder> IndexFileView::subs(Folder folder) const {
  const Stored& f = folders_[folder];
  return std::span(subs_).subspan(f.firstSub, f.subCount);
}

FolderContents IndexFileView::contents(Folder folder) const {
  const Stored& f = folders_[folder];
  std::vector<IndexRecord> records(f.count);
  for (size_t i = 0; i < f.count; ++i) records[i] = storedRecord(f.records + i * kStoredRecordSize);
  return FolderContents(records, f.names);
}

std::optional<SavedIndexFile> SavedIndexFile::open(const std::string& path, std::string& whyNot) {
  std::optional<RandomAccessFile> file = RandomAccessFile::open(path);
  FileInfo info;
  if (!file || !file->info(info) || !info.isRegular) {
    whyNot = "cannot be read";
    return std::nullopt;
  }
  if (!isUserOwned(path)) {
    whyNot = "owned by another user";
    return std::nullopt;
  }
  if (static_cast<std::uint64_t>(info.size) > kMaxIndexFileBytes) {
    whyNot = std::to_string(info.size) + " bytes, more than any index holds";
    return std::nullopt;
  }
  char start[kHeaderSize];
  // A failed or short read leaves fewer bytes than a header, which readHeader refuses.
  const std::int64_t got = file->readAt(0, start, sizeof start);
  const std::optional<Header> header =
      readHeader(std::string_view(start, got > 0 ? static_cast<size_t>(got) : 0), whyNot);
  if (!header) return std::nullopt;
  if (static_cast<std::uint64_t>(info.size) != header->fileSize()) {
    whyNot = std::to_string(info.size) + " bytes where its header says " + std::to_string(header->fileSize());
    return std::nullopt;
  }
  // Mapped no larger than its header says, even if it was replaced
  // meanwhile: the mapping reads what it maps.
  std::optional<MappedFile> mapped = MappedFile::open(path, header->fileSize());
  // Tests the header again along with the rest, because the mapping opened the path a second time
  // and may have found another file.
  std::optional<IndexFileView> view = mapped ? IndexFileView::open(mapped->bytes()) : std::nullopt;
  if (!view) {
    whyNot = mapped ? "damaged or ill-formed" : "cannot be read";
    return std::nullopt;
  }
  // The view points into the mapping, so the two are handed over together.
  return SavedIndexFile(std::move(*mapped), std::move(*view));
}

namespace {

// Builds the sub-folders first, as make() takes them finished. The parser's bound on depth limits
// this recursion as well.
NodePtr nodeOf(const IndexFileView& view, IndexFileView::Folder folder) {
  std::vector<NodePtr> subs;
  subs.reserve(view.subs(folder).size());
  for (IndexFileView::Folder sub : view.subs(folder)) subs.push_back(nodeOf(view, sub));
  return FolderNode::make(view.name(folder), view.contents(folder), subs, view.stale(folder));
}

}  // namespace

std::string indexFilePath() { return configPath("index.bin"); }

std::string contentIndexFilePath() { return configPath("index-content.bin"); }

std::string indexSocketPath() { return configPath("index.sock"); }

std::string withIndexHeader(std::string_view payload) {
  std::string out(kMagic, sizeof kMagic);
  put(out, kVersion);
  put<std::uint64_t>(out, payload.size());
  put(out, checksum(payload));
  out += payload;
  return out;
}

// Every place needs a tree, since it is dereferenced here. The size is not limited here, so a
// caller compares the result with kMaxIndexFileBytes.
std::string encodeIndex(const std::vector<SavedPlace>& places) {
  std::string payload;
  put<std::uint32_t>(payload, static_cast<std::uint32_t>(places.size()));
  for (const SavedPlace& place : places) {
    putText(payload, place.root);
    putNode(payload, *place.tree);
  }
  return withIndexHeader(payload);
}

std::vector<SavedPlace> placesOf(const IndexFileView& view) {
  std::vector<SavedPlace> places;
  for (const IndexFileView::Place& place : view.places())
    places.push_back({place.root, nodeOf(view, place.folder)});
  return places;
}

std::optional<std::vector<SavedPlace>> decodeIndex(std::string_view bytes) {
  const std::optional<IndexFileView> view = IndexFileView::open(bytes);
  if (!view) return std::nullopt;
  return placesOf(*view);
}
