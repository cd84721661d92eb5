#include "index/content_file.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <span>
#include <thread>

namespace {

constexpr char kMagic[8] = {'S', 'K', 'G', 'R', 'A', 'M', 'S', '\n'};
constexpr std::uint32_t kVersion = 1;
// An entry: size, modification time, text bytes, path offset (8 bytes
// each), path length (4), type (1) and padding.
constexpr std::size_t kEntrySize = 40;
// Every 64th gram's place is kept apart, so that finding a gram is a
// binary search and then a scan of at most 63 lists' heads.
constexpr std::uint64_t kSparseEvery = 64;
constexpr std::size_t kSparseSize = 16;
constexpr std::size_t kTrailerSize = 8 + 4 + 4 + 8 + 4 + 4 + 8 + 8 + 8 + 8 + 8;
// No path of any system is longer; a longer one is a damaged file.
constexpr std::uint32_t kMaxPath = 1 << 20;
constexpr std::size_t kFlushBytes = 1 << 20;

template <typename T>
T load(const char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

template <typename T>
void put(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

constexpr std::uint64_t kMul1 = 0xa0761d6478bd642fULL;
constexpr std::uint64_t kMul2 = 0xe7037ed1a0b428dbULL;

// The body's checksum: four lanes of multiply-xor over eight-byte words,
// so that checking a file of some hundred megabytes at each start costs
// a fraction of reading it; any damaged word changes it.
class Checksum {
 public:
  void add(std::string_view bytes) {
    if (held_ > 0) {
      const std::size_t n = std::min(bytes.size(), sizeof buffer_ - held_);
      std::memcpy(buffer_ + held_, bytes.data(), n);
      held_ += n;
      bytes.remove_prefix(n);
      if (held_ < sizeof buffer_) return;
      block(buffer_);
      held_ = 0;
    }
    while (bytes.size() >= sizeof buffer_) {
      block(bytes.data());
      bytes.remove_prefix(sizeof buffer_);
    }
    std::memcpy(buffer_, bytes.data(), bytes.size());
    held_ = bytes.size();
  }
  std::uint64_t finish() const {
    std::uint64_t h = mix(total_ + held_, kMul2);
    for (const std::uint64_t lane : lanes_) h = mix(h ^ lane, kMul1);
    for (std::size_t i = 0; i < held_; ++i) h = mix(h ^ static_cast<unsigned char>(buffer_[i]), kMul2);
    return h;
  }

 private:
  void block(const char* at) {
    for (int i = 0; i < 4; ++i) lanes_[i] = mix(lanes_[i] ^ load<std::uint64_t>(at + 8 * i), kMul1 + 2 * i);
    total_ += sizeof buffer_;
  }
  std::uint64_t lanes_[4] = {1, 2, 3, 4};
  std::uint64_t total_ = 0;
  char buffer_[32];
  std::size_t held_ = 0;
};

std::uint64_t checksum(std::string_view bytes) {
  Checksum sum;
  sum.add(bytes);
  return sum.finish();
}

struct Trailer {
  std::uint32_t version = kVersion;
  std::uint32_t entries = 0;
  std::uint64_t pathBytes = 0;
  std::uint32_t slots = 0;
  std::uint32_t sparse = 0;
  std::uint64_t postingsBytes = 0;
  std::uint64_t grams = 0;
  std::uint64_t removedBelow = 0;
  std::uint64_t bodyChecksum = 0;
};

std::string encodeTrailer(const Trailer& t) {
  std::string out(kMagic, sizeof kMagic);
  put(out, t.version);
  put(out, t.entries);
  put(out, t.pathBytes);
  put(out, t.slots);
  put(out, t.sparse);
  put(out, t.postingsBytes);
  put(out, t.grams);
  put(out, t.removedBelow);
  put(out, t.bodyChecksum);
  put(out, checksum(out));
  return out;
}

std::optional<Trailer> decodeTrailer(std::string_view bytes) {
  if (bytes.size() < kTrailerSize) return std::nullopt;
  const std::string_view raw = bytes.substr(bytes.size() - kTrailerSize);
  if (raw.substr(0, sizeof kMagic) != std::string_view(kMagic, sizeof kMagic)) return std::nullopt;
  if (load<std::uint64_t>(raw.data() + kTrailerSize - 8) != checksum(raw.substr(0, kTrailerSize - 8)))
    return std::nullopt;
  const char* p = raw.data() + sizeof kMagic;
  Trailer t;
  t.version = load<std::uint32_t>(p), p += 4;
  t.entries = load<std::uint32_t>(p), p += 4;
  t.pathBytes = load<std::uint64_t>(p), p += 8;
  t.slots = load<std::uint32_t>(p), p += 4;
  t.sparse = load<std::uint32_t>(p), p += 4;
  t.postingsBytes = load<std::uint64_t>(p), p += 8;
  t.grams = load<std::uint64_t>(p), p += 8;
  t.removedBelow = load<std::uint64_t>(p), p += 8;
  t.bodyChecksum = load<std::uint64_t>(p);
  if (t.version != kVersion) return std::nullopt;
  return t;
}

// The table's slots for so many entries: at least twice as many, a power
// of two; 0 when that is more than a slot's number can say.
std::uint32_t slotsFor(std::uint32_t entries) {
  const std::uint64_t slots = std::bit_ceil(std::max<std::uint64_t>(2 * std::uint64_t{entries} + 2, 16));
  return slots > std::uint64_t{1} << 31 ? 0 : static_cast<std::uint32_t>(slots);
}

// Writes a varint at `at`, which has room for ten bytes; returns its end.
char* writeVarint(char* at, std::uint64_t v) {
  for (; v >= 0x80; v >>= 7) *at++ = static_cast<char>((v & 0x7F) | 0x80);
  *at++ = static_cast<char>(v);
  return at;
}

void putVarint(std::string& out, std::uint64_t v) {
  char bytes[10];
  out.append(bytes, writeVarint(bytes, v));
}

// A varint at p, within end; false when it runs past the end or is longer
// than its type allows.
bool getVarint(const char*& p, const char* end, std::uint64_t& v) {
  v = 0;
  for (int shift = 0; shift < 64 && p < end; shift += 7) {
    const auto b = static_cast<unsigned char>(*p++);
    v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;
}

// One gram's list head: its gram, its count and its payload.
struct ListHead {
  Gram gram = 0;
  std::uint64_t count = 0;
  bool bitmap = false;
  std::string_view payload;
};

bool readHead(std::string_view& rest, ListHead& head) {
  if (rest.size() < 3) return false;
  head.gram = (Gram{static_cast<unsigned char>(rest[0])} << 16) | (Gram{static_cast<unsigned char>(rest[1])} << 8) |
              static_cast<unsigned char>(rest[2]);
  const char* p = rest.data() + 3;
  const char* end = rest.data() + rest.size();
  std::uint64_t length = 0;
  if (!getVarint(p, end, head.count) || !getVarint(p, end, length)) return false;
  head.bitmap = length & 1;
  length >>= 1;
  if (length > static_cast<std::uint64_t>(end - p)) return false;
  head.payload = std::string_view(p, static_cast<std::size_t>(length));
  rest = std::string_view(p + length, static_cast<std::size_t>(end - p - length));
  return true;
}

void putList(std::string& out, Gram gram, std::span<const std::uint32_t> ids, std::uint32_t entries,
             std::string& scratch) {
  scratch.clear();
  const std::size_t bitmapBytes = (static_cast<std::size_t>(entries) + 7) / 8;
  // Each gap takes a byte at least: a list longer than the bitmap is never
  // written as gaps, which spares encoding the lists of common grams.
  if (ids.size() <= bitmapBytes) {
    // Written through a pointer into room for the longest gaps, not by a
    // string's += per byte, which checks for room and ends the string
    // again at each one.
    scratch.resize(5 * ids.size());
    char* at = scratch.data();
    std::uint32_t last = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      at = writeVarint(at, i == 0 ? ids[i] : ids[i] - last);
      last = ids[i];
    }
    scratch.resize(static_cast<std::size_t>(at - scratch.data()));
  }
  const bool bitmap = ids.size() > bitmapBytes || bitmapBytes < scratch.size();
  if (bitmap) {
    scratch.assign(bitmapBytes, '\0');
    for (const std::uint32_t id : ids) scratch[id >> 3] = static_cast<char>(scratch[id >> 3] | (1 << (id & 7)));
  }
  out += static_cast<char>(gram >> 16);
  out += static_cast<char>(gram >> 8);
  out += static_cast<char>(gram);
  putVarint(out, ids.size());
  putVarint(out, (static_cast<std::uint64_t>(scratch.size()) << 1) | (bitmap ? 1 : 0));
  out += scratch;
}

}  // namespace

std::uint64_t entryHash(std::uint64_t pathHash, EntryType type) {
  return mix(pathHash ^ static_cast<std::uint64_t>(type), kMul1);
}

std::uint64_t pathHash(std::string_view path) {
  std::uint64_t h = mix(path.size() ^ kMul2, kMul1);
  std::size_t i = 0;
  for (; i + 8 <= path.size(); i += 8) h = mix(h ^ load<std::uint64_t>(path.data() + i), kMul1);
  std::uint64_t tail = 0;
  std::memcpy(&tail, path.data() + i, path.size() - i);
  return mix(h ^ tail, kMul2);
}

// Reads the sections of a file and checks them whole.
class ContentFile::Checker {
 public:
  static std::optional<ContentFile> open(std::string_view bytes, bool whole) {
    const std::optional<Trailer> t = decodeTrailer(bytes);
    if (!t) return std::nullopt;
    const std::uint64_t size = bytes.size() - kTrailerSize;
    // Each section is checked against what is left, so no sum overflows.
    std::uint64_t at = 0;
    const auto take = [&](std::uint64_t count, std::uint64_t each, std::string_view& out) {
      if (each != 0 && count > (size - at) / each) return false;
      out = bytes.substr(at, count * each);
      at += count * each;
      return true;
    };
    ContentFile f;
    std::string_view entries;
    if (!take(t->entries, kEntrySize, entries) || !take(t->pathBytes, 1, f.paths_) ||
        !take(t->slots, 4, f.slotBytes_) || !take(t->postingsBytes, 1, f.postings_) ||
        !take(t->sparse, kSparseSize, f.sparse_) || at != size)
      return std::nullopt;
    f.bytes_ = bytes;
    f.entries_ = t->entries;
    f.slots_ = t->slots;
    f.removedBelow_ = t->removedBelow;
    if (f.slots_ != slotsFor(f.entries_)) return std::nullopt;
    if (!whole) return f;
    if (checksum(bytes.substr(0, size)) != t->bodyChecksum) return std::nullopt;
    std::vector<bool> files;
    if (!entriesWellFormed(f, files) || !slotsWellFormed(f) || !postingsWellFormed(f, files, t->grams))
      return std::nullopt;
    return f;
  }

 private:
  // Also tells which entries are files, whose grams lists may name.
  static bool entriesWellFormed(const ContentFile& f, std::vector<bool>& files) {
    files.assign(f.entries_, false);
    std::uint64_t removedBelow = 0;
    for (std::uint32_t i = 0; i < f.entries_; ++i) {
      const char* e = f.bytes_.data() + static_cast<std::size_t>(i) * kEntrySize;
      const auto offset = load<std::uint64_t>(e + 24);
      const auto length = load<std::uint32_t>(e + 32);
      const auto type = static_cast<unsigned char>(e[36]);
      if (type > static_cast<unsigned char>(EntryType::removedBelow) || length > kMaxPath ||
          offset > f.paths_.size() || length > f.paths_.size() - offset)
        return false;
      if (type == static_cast<unsigned char>(EntryType::removedBelow)) ++removedBelow;
      files[i] = holdsGrams(static_cast<EntryType>(type));
    }
    return removedBelow == f.removedBelow_;
  }

  // Each entry in exactly one slot, reached from where its hash points
  // without passing an empty slot: so find() sees every entry.
  static bool slotsWellFormed(const ContentFile& f) {
    const std::uint32_t mask = f.slots_ - 1;
    std::vector<bool> placed(f.entries_, false);
    std::uint32_t used = 0;
    for (std::uint32_t i = 0; i < f.slots_; ++i) {
      const std::uint32_t slot = f.slot(i);
      if (slot == 0) continue;
      if (slot > f.entries_ || placed[slot - 1]) return false;
      placed[slot - 1] = true;
      ++used;
      const ContentEntry e = f.entry(slot - 1);
      for (std::uint32_t k = static_cast<std::uint32_t>(entryHash(pathHash(e.path), e.type)) & mask; k != i;
           k = (k + 1) & mask)
        if (f.slot(k) == 0) return false;
    }
    return used == f.entries_;
  }

  static bool postingsWellFormed(const ContentFile& f, const std::vector<bool>& files, std::uint64_t grams) {
    std::string_view rest = f.postings_;
    const std::size_t bitmapBytes = (static_cast<std::size_t>(f.entries_) + 7) / 8;
    std::uint64_t index = 0;
    for (Gram previous = 0; !rest.empty(); ++index) {
      const std::uint64_t at = f.postings_.size() - rest.size();
      ListHead head;
      if (!readHead(rest, head) || head.count == 0 || head.count > f.entries_ || (index > 0 && head.gram <= previous))
        return false;
      previous = head.gram;
      if (index % kSparseEvery == 0) {
        const std::uint64_t k = index / kSparseEvery;
        if (k >= f.sparse_.size() / kSparseSize) return false;
        const char* s = f.sparse_.data() + k * kSparseSize;
        if (load<std::uint32_t>(s) != head.gram || load<std::uint64_t>(s + 8) != at) return false;
      }
      if (head.bitmap ? head.payload.size() != bitmapBytes : !varintsExact(head.payload, head.count)) return false;
      std::uint64_t seen = 0;
      std::int64_t last = -1;
      bool good = true;
      PostingList(head.payload, head.bitmap, static_cast<std::uint32_t>(head.count)).forEach([&](std::uint32_t id) {
        good = id < f.entries_ && static_cast<std::int64_t>(id) > last && files[id];
        last = id;
        ++seen;
        return good;
      });
      if (!good || seen != head.count) return false;
    }
    return index == grams && f.sparse_.size() / kSparseSize == (grams + kSparseEvery - 1) / kSparseEvery;
  }

  // True when the varints end exactly with the payload, each one whole and
  // of at most five bytes (forEach, which trusts them, reads no further).
  static bool varintsExact(std::string_view payload, std::uint64_t count) {
    const char* p = payload.data();
    const char* end = p + payload.size();
    for (std::uint64_t i = 0; i < count; ++i) {
      std::uint64_t v = 0;
      const char* start = p;
      if (!getVarint(p, end, v) || p - start > 5 || v > UINT32_MAX || (i > 0 && v == 0)) return false;
    }
    return p == end;
  }
};

std::optional<ContentFile> ContentFile::open(std::string_view bytes) { return Checker::open(bytes, true); }
std::optional<ContentFile> ContentFile::openOwn(std::string_view bytes) { return Checker::open(bytes, false); }

ContentEntry ContentFile::entry(std::uint32_t index) const {
  const char* e = bytes_.data() + static_cast<std::size_t>(index) * kEntrySize;
  ContentEntry out;
  out.stamp.size = load<std::int64_t>(e);
  out.stamp.modifiedMs = load<std::int64_t>(e + 8);
  out.textBytes = load<std::int64_t>(e + 16);
  out.path = paths_.substr(load<std::uint64_t>(e + 24), load<std::uint32_t>(e + 32));
  out.type = static_cast<EntryType>(e[36]);
  return out;
}

std::uint32_t ContentFile::slot(std::uint32_t i) const {
  return load<std::uint32_t>(slotBytes_.data() + 4 * static_cast<std::size_t>(i));
}

std::optional<std::uint32_t> ContentFile::find(std::string_view path, EntryType type, std::uint64_t hash) const {
  const std::uint32_t mask = slots_ - 1;
  // More slots than entries: an empty one ends every probe.
  for (std::uint32_t i = static_cast<std::uint32_t>(hash) & mask, probes = 0; probes < slots_;
       i = (i + 1) & mask, ++probes) {
    const std::uint32_t slot = this->slot(i);
    if (slot == 0) return std::nullopt;
    const char* e = bytes_.data() + static_cast<std::size_t>(slot - 1) * kEntrySize;
    if (static_cast<EntryType>(e[36]) == type && load<std::uint32_t>(e + 32) == path.size() &&
        paths_.substr(load<std::uint64_t>(e + 24), path.size()) == path)
      return slot - 1;
  }
  return std::nullopt;
}

std::optional<PostingList> ContentFile::postings(Gram gram) const {
  const std::size_t blocks = sparse_.size() / kSparseSize;
  // The last block whose first gram is at most `gram`.
  std::size_t lo = 0, hi = blocks;
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (load<std::uint32_t>(sparse_.data() + mid * kSparseSize) <= gram) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == 0) return std::nullopt;
  std::string_view rest = postings_.substr(load<std::uint64_t>(sparse_.data() + (lo - 1) * kSparseSize + 8));
  ListHead head;
  for (std::uint64_t i = 0; i < kSparseEvery && readHead(rest, head); ++i) {
    if (head.gram == gram) return PostingList(head.payload, head.bitmap, static_cast<std::uint32_t>(head.count));
    if (head.gram > gram) break;
  }
  return std::nullopt;
}

std::vector<std::uint32_t> ContentFile::holdingAll(const std::vector<Gram>& grams) const {
  std::vector<PostingList> lists;
  lists.reserve(grams.size());
  for (const Gram g : grams) {
    std::optional<PostingList> list = postings(g);
    if (!list) return {};
    lists.push_back(*list);
  }
  std::sort(lists.begin(), lists.end(),
            [](const PostingList& a, const PostingList& b) { return a.count() < b.count(); });
  std::vector<std::uint32_t> held;
  held.reserve(lists.front().count());
  lists.front().forEach([&](std::uint32_t id) {
    held.push_back(id);
    return true;
  });
  std::vector<std::uint32_t> kept;
  for (std::size_t k = 1; k < lists.size() && !held.empty(); ++k) {
    const PostingList& list = lists[k];
    kept.clear();
    if (list.bitmap()) {
      for (const std::uint32_t id : held)
        if (list.bitmapHolds(id)) kept.push_back(id);
    } else {
      std::size_t i = 0;
      list.forEach([&](std::uint32_t id) {
        while (i < held.size() && held[i] < id) ++i;
        if (i == held.size()) return false;
        if (held[i] == id) kept.push_back(id);
        return true;
      });
    }
    held.swap(kept);
  }
  return held;
}

bool ContentFile::GramCursor::next() {
  ListHead head;
  if (!readHead(rest_, head)) return false;
  gram_ = head.gram;
  list_ = PostingList(head.payload, head.bitmap, static_cast<std::uint32_t>(head.count));
  return true;
}

ContentFile::GramCursor ContentFile::grams() const {
  GramCursor cursor;
  cursor.rest_ = postings_;
  return cursor;
}

namespace {

// The file's bytes as they go out, with their checksum.
class Output {
 public:
  explicit Output(NewFile& file) : file_(file) {}
  void add(std::string_view bytes) {
    sum_.add(bytes);
    buffer_ += bytes;
    written_ += bytes.size();
    if (buffer_.size() >= kFlushBytes) flush();
  }
  std::uint64_t written() const { return written_; }
  void flush() {
    if (status_.ok() && !buffer_.empty()) status_ = file_.write(buffer_);
    buffer_.clear();
  }
  std::uint64_t checksum() const { return sum_.finish(); }
  const FileStatus& status() const { return status_; }

 private:
  NewFile& file_;
  std::string buffer_;
  Checksum sum_;
  std::uint64_t written_ = 0;
  FileStatus status_;
};

// A batch of a source's grams, each with the entries that hold it.
struct GramBatch {
  std::vector<Gram> grams;
  std::vector<std::size_t> ends;  // where each gram's entries end in ids
  std::vector<std::uint32_t> ids;
  void clear() {
    grams.clear();
    ends.clear();
    ids.clear();
  }
};

// So many entries make a batch: some three batches, a megabyte, in flight.
constexpr std::size_t kBatchIds = 1 << 16;

// Thrown into the source's walk of its grams once the writer takes no more.
struct WriterStopped {};

// The source's grams, made on a thread of their own and handed over a
// batch at a time: making the lists (merging the layers') and encoding
// them take two processors at once instead of one after the other. A
// failure on either side (memory for a merge's lists) ends both and is
// the write's: it must not end the program from the making thread.
FileStatus forEachGramBeside(const std::string& path, const ContentFileSource& source,
                             const std::function<void(Gram, std::span<const std::uint32_t>)>& visit) {
  std::mutex mutex;
  std::condition_variable changed;
  GramBatch handed;
  bool full = false, done = false, stopped = false;
  std::string failure;  // the first side's reason, under the mutex
  const auto fail = [&](const std::exception& e) {
    std::lock_guard<std::mutex> lock(mutex);
    if (failure.empty()) failure = e.what();
    stopped = true;
    changed.notify_all();
  };
  std::thread maker([&] {
    try {
      GramBatch filling;
      const auto handOver = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return !full || stopped; });
        if (stopped) throw WriterStopped{};
        std::swap(handed, filling);
        full = true;
        changed.notify_all();
        lock.unlock();
        filling.clear();
      };
      source.forEachGram([&](Gram gram, const std::vector<std::uint32_t>& ids) {
        filling.grams.push_back(gram);
        filling.ids.insert(filling.ids.end(), ids.begin(), ids.end());
        filling.ends.push_back(filling.ids.size());
        if (filling.ids.size() >= kBatchIds) handOver();
      });
      handOver();
    } catch (const WriterStopped&) {
    } catch (const std::exception& e) {
      fail(e);
    }
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    changed.notify_all();
  });
  try {
    GramBatch taken;
    while (true) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return full || done; });
        if (!full || stopped) break;
        std::swap(taken, handed);
        full = false;
        changed.notify_all();
      }
      std::size_t from = 0;
      for (std::size_t k = 0; k < taken.grams.size(); ++k) {
        visit(taken.grams[k], std::span<const std::uint32_t>(taken.ids).subspan(from, taken.ends[k] - from));
        from = taken.ends[k];
      }
      taken.clear();
    }
  } catch (const std::exception& e) {
    fail(e);
  }
  maker.join();
  return failure.empty() ? FileStatus::success() : FileStatus::failure("write " + path + ": " + failure);
}

}  // namespace

FileStatus writeContentFile(const std::string& path, const ContentFileSource& source) {
  const std::uint32_t slotCount = slotsFor(source.entries);
  if (slotCount == 0) return FileStatus::failure("write " + path + ": too many entries");
  CreatedFile created = NewFile::create(path, FileAccess::userOnly);
  if (!created.file) return created.status;
  NewFile& file = *created.file;
  Output out(file);
  Trailer t;
  t.entries = source.entries;
  t.slots = slotCount;
  std::string record;
  std::uint32_t count = 0;
  source.forEachEntry([&](const ContentEntry& e) {
    record.clear();
    put(record, e.stamp.size);
    put(record, e.stamp.modifiedMs);
    put(record, e.textBytes);
    put(record, t.pathBytes);
    put(record, static_cast<std::uint32_t>(e.path.size()));
    record += static_cast<char>(e.type);
    record.append(3, '\0');
    out.add(record);
    t.pathBytes += e.path.size();
    if (e.type == EntryType::removedBelow) ++t.removedBelow;
    ++count;
  });
  if (count != source.entries) return FileStatus::failure("write " + path + ": the entries changed while written");
  std::vector<std::uint32_t> slots(slotCount, 0);
  std::uint32_t index = 0;
  source.forEachEntry([&](const ContentEntry& e) {
    out.add(e.path);
    std::uint32_t i = static_cast<std::uint32_t>(entryHash(pathHash(e.path), e.type)) & (slotCount - 1);
    while (slots[i] != 0) i = (i + 1) & (slotCount - 1);
    slots[i] = ++index;
  });
  out.add(std::string_view(reinterpret_cast<const char*>(slots.data()), slots.size() * 4));
  slots = {};
  const std::uint64_t postingsAt = out.written();
  std::string sparse, list, scratch;
  const FileStatus made = forEachGramBeside(path, source, [&](Gram gram, std::span<const std::uint32_t> ids) {
    if (t.grams % kSparseEvery == 0) {
      put(sparse, gram);
      put(sparse, std::uint32_t{0});
      put(sparse, out.written() - postingsAt);
    }
    ++t.grams;
    list.clear();
    putList(list, gram, ids, source.entries, scratch);
    out.add(list);
  });
  if (!made.ok()) return made;
  t.postingsBytes = out.written() - postingsAt;
  t.sparse = static_cast<std::uint32_t>(sparse.size() / kSparseSize);
  out.add(sparse);
  t.bodyChecksum = out.checksum();
  const std::string trailer = encodeTrailer(t);
  out.flush();
  FileStatus status = out.status();
  if (status.ok()) status = file.write(trailer);
  const FileStatus closed = file.close();
  return status.ok() ? closed : status;
}

std::string resealContentFile(std::string bytes) {
  if (bytes.size() < kTrailerSize) return bytes;
  const std::size_t body = bytes.size() - kTrailerSize;
  const std::uint64_t sum = checksum(std::string_view(bytes).substr(0, body));
  std::memcpy(bytes.data() + bytes.size() - 16, &sum, 8);
  const std::uint64_t own = checksum(std::string_view(bytes).substr(body, kTrailerSize - 8));
  std::memcpy(bytes.data() + bytes.size() - 8, &own, 8);
  return bytes;
}
