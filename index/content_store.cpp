#include "index/content_store.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/file_ops.h"
#include "platform/fs.h"
#include "platform/mapped_file.h"
#include "platform/paths.h"

namespace {

// The delta is spilled at this many bytes; with two spills under way and
// the delta filling meanwhile, and each spill's inversion twice as large,
// the store's own memory stays below 32 MB.
constexpr std::size_t kDefaultSpillBytes = 3 << 20;
// A segment's numbers of its entries are twenty bits in the inversion.
constexpr std::uint32_t kMaxDeltaEntries = 1 << 20;
constexpr int kMaxSpillsUnderWay = 2;
// So many segments of one size are merged into one of the next size: each
// gram is written again a few times while a large tree is indexed, and a
// search asks a few dozen segments at most.
constexpr std::size_t kMergeFanIn = 8;
constexpr int kMainTier = 1 << 20;

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return static_cast<std::size_t>(pathHash(s)); }
};
template <typename V>
using StringMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;
using StringSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

// Every folder that path lies below (itself too) as isAtOrBelow says: the
// prefixes that end before a separator or with one.
template <typename Visit>
bool anyFolderOf(std::string_view path, Visit&& visit) {
  const char sep = pathSeparator();
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != sep) continue;
    if ((i > 0 && visit(path.substr(0, i))) || visit(path.substr(0, i + 1))) return true;
  }
  return visit(path);
}

// What one layer says of a path and kind.
struct Found {
  enum class What { nothing, entry, removed } what = What::nothing;
  std::uint32_t index = 0;  // the entry's, in the layer's own numbering
  ContentStamp stamp;
};

using Bits = std::vector<std::uint64_t>;
bool bitSet(const Bits& bits, std::uint32_t i) { return (bits[i >> 6] >> (i & 63)) & 1; }
void setBit(Bits& bits, std::uint32_t i) { bits[i >> 6] |= std::uint64_t{1} << (i & 63); }

// One layer of the index, immutable once shared: a segment or the main
// file on disk, or a delta in memory. Newer layers hide what older ones
// say of the same path.
class Layer {
 public:
  virtual ~Layer() = default;
  virtual Found find(std::string_view path, EntryType type, std::uint64_t hash) const = 0;
  // One bit for each of its entry numbers: set where that entry's grams
  // hold every one of `grams`.
  virtual Bits holdingAll(const std::vector<Gram>& grams) const = 0;
  // Its files' entries (not what it forgets), with their numbers.
  virtual void forEachFile(const std::function<void(std::uint32_t, const ContentEntry&)>& visit) const = 0;
  virtual const ContentFile* file() const { return nullptr; }
  virtual std::int64_t diskBytes() const { return 0; }
  virtual std::int64_t residentBytes() const { return 0; }
  // Its files' entries and the text they cover.
  virtual std::int64_t fileCount() const = 0;
  virtual std::int64_t fileTextBytes() const = 0;
  // How many merges made it (a spilled delta is 0): merges join layers of
  // one tier. Set before the layer is shared.
  int tier = 0;
};

// A file of the format, mapped. A segment's file is removed with its last
// reader (on Windows a mapped file cannot be removed); the main file stays.
class FileLayer : public Layer {
 public:
  FileLayer(MappedFile mapped, ContentFile file, std::string removeAtEnd)
      : mapped_(std::move(mapped)), file_(file), removeAtEnd_(std::move(removeAtEnd)) {
    forEachFile([&](std::uint32_t, const ContentEntry& e) {
      ++files_;
      textBytes_ += e.textBytes;
    });
  }
  ~FileLayer() override {
    mapped_.reset();
    if (!removeAtEnd_.empty()) removeFile(removeAtEnd_);
  }
  // `own`: written by this process just now in its segments' folder, so
  // not read whole again, and removed once let go of (unless renamed).
  static std::shared_ptr<FileLayer> open(const std::string& path, bool own) {
    std::optional<MappedFile> mapped = MappedFile::open(path);
    if (!mapped) return nullptr;
    std::optional<ContentFile> file = own ? ContentFile::openOwn(mapped->bytes()) : ContentFile::open(mapped->bytes());
    if (!file) return nullptr;
    return std::make_shared<FileLayer>(std::move(*mapped), *file, own ? path : std::string());
  }

  Found find(std::string_view path, EntryType type, std::uint64_t hash) const override {
    if (const std::optional<std::uint32_t> i = file_.find(path, type, entryHash(hash, type)))
      return {Found::What::entry, *i, file_.entry(*i).stamp};
    if (file_.find(path, EntryType::removed, entryHash(hash, EntryType::removed)) ||
        (file_.removesBelow() && anyFolderOf(path, [&](std::string_view folder) {
           return file_.find(folder, EntryType::removedBelow, entryHash(pathHash(folder), EntryType::removedBelow))
               .has_value();
         })))
      return Found{Found::What::removed, 0, {}};
    return {};
  }
  Bits holdingAll(const std::vector<Gram>& grams) const override {
    Bits bits((file_.entryCount() + 63) / 64, 0);
    for (const std::uint32_t i : file_.holdingAll(grams)) setBit(bits, i);
    return bits;
  }
  void forEachFile(const std::function<void(std::uint32_t, const ContentEntry&)>& visit) const override {
    for (std::uint32_t i = 0; i < file_.entryCount(); ++i) {
      const ContentEntry e = file_.entry(i);
      if (holdsGrams(e.type)) visit(i, e);
    }
  }
  const ContentFile* file() const override { return &file_; }
  std::int64_t diskBytes() const override { return static_cast<std::int64_t>(mapped_->bytes().size()); }
  std::int64_t fileCount() const override { return files_; }
  std::int64_t fileTextBytes() const override { return textBytes_; }
  void keepFile() { removeAtEnd_.clear(); }

 private:
  std::optional<MappedFile> mapped_;
  ContentFile file_;
  std::string removeAtEnd_;
  std::int64_t files_ = 0;
  std::int64_t textBytes_ = 0;
};

// The delta: what was put and removed since the last spill.
class MemLayer : public Layer {
 public:
  struct Entry {
    ContentStamp stamp;
    std::int64_t textBytes = 0;
    std::uint32_t number = 0;
    std::uint32_t gramsAt = 0;
    std::uint32_t gramCount = 0;
  };
  // What the delta knows of one path: its entries of each kind, put after
  // it was last removed, if it was.
  struct Path {
    std::optional<Entry> files[2];
    bool removed = false;
  };

  Found find(std::string_view path, EntryType type, std::uint64_t) const override {
    if (const auto it = paths_.find(path); it != paths_.end()) {
      if (const std::optional<Entry>& e = it->second.files[static_cast<int>(type)])
        return {Found::What::entry, e->number, e->stamp};
      if (it->second.removed) return Found{Found::What::removed, 0, {}};
    }
    if (!removedBelow_.empty() &&
        anyFolderOf(path, [&](std::string_view folder) { return removedBelow_.find(folder) != removedBelow_.end(); }))
      return Found{Found::What::removed, 0, {}};
    return {};
  }
  Bits holdingAll(const std::vector<Gram>& grams) const override {
    Bits bits((next_ + 63) / 64, 0);
    forEachEntry([&](std::string_view, EntryType, const Entry& e) {
      const Gram* begin = arena_.data() + e.gramsAt;
      if (std::includes(begin, begin + e.gramCount, grams.begin(), grams.end())) setBit(bits, e.number);
    });
    return bits;
  }
  void forEachFile(const std::function<void(std::uint32_t, const ContentEntry&)>& visit) const override {
    forEachEntry([&](std::string_view path, EntryType type, const Entry& e) {
      visit(e.number, ContentEntry{path, type, e.stamp, e.textBytes});
    });
  }
  std::int64_t residentBytes() const override { return static_cast<std::int64_t>(bytes_); }
  std::int64_t fileCount() const override { return static_cast<std::int64_t>(files_); }
  std::int64_t fileTextBytes() const override { return textBytes_; }

  std::size_t entries() const { return files_; }
  bool empty() const { return paths_.empty() && removedBelow_.empty(); }

  void put(std::string_view path, EntryType type, ContentStamp stamp, const std::vector<Gram>& grams,
           std::int64_t textBytes) {
    auto it = paths_.find(path);
    if (it == paths_.end()) {
      it = paths_.emplace(std::string(path), Path{}).first;
      bytes_ += kNodeBytes + path.size();
    }
    std::optional<Entry>& slot = it->second.files[static_cast<int>(type)];
    if (slot) {
      textBytes_ -= slot->textBytes;
    } else {
      ++files_;
    }
    textBytes_ += textBytes;
    slot = Entry{stamp, textBytes, next_++, static_cast<std::uint32_t>(arena_.size()),
                 static_cast<std::uint32_t>(grams.size())};
    arena_.insert(arena_.end(), grams.begin(), grams.end());
    bytes_ += grams.size() * sizeof(Gram);
  }
  void remove(std::string_view path) {
    auto it = paths_.find(path);
    if (it == paths_.end()) {
      it = paths_.emplace(std::string(path), Path{}).first;
      bytes_ += kNodeBytes + path.size();
    }
    for (std::optional<Entry>& slot : it->second.files) forget(slot);
    it->second.removed = true;
  }
  void removeBelow(std::string_view folder) {
    for (auto it = paths_.begin(); it != paths_.end();) {
      if (isAtOrBelow(it->first, folder)) {
        for (std::optional<Entry>& slot : it->second.files) forget(slot);
        it = paths_.erase(it);
      } else {
        ++it;
      }
    }
    if (removedBelow_.emplace(folder).second) bytes_ += kNodeBytes + folder.size();
  }

  // The delta as a file's source: its files, then what it forgets.
  ContentFileSource source(std::vector<std::uint32_t>& scratch) const;

 private:
  void forget(std::optional<Entry>& slot) {
    if (!slot) return;
    --files_;
    textBytes_ -= slot->textBytes;
    slot.reset();
  }

  // Its files' entries, in the one order that numbers them in a segment.
  template <typename Visit>
  void forEachEntry(Visit&& visit) const {
    for (const auto& [path, known] : paths_)
      for (int type = 0; type < 2; ++type)
        if (known.files[type]) visit(path, static_cast<EntryType>(type), *known.files[type]);
  }

  // A map node, its hash slot and the string's header, roughly.
  static constexpr std::size_t kNodeBytes = 128;
  StringMap<Path> paths_;
  StringSet removedBelow_;
  std::vector<Gram> arena_;  // the grams of every entry put, replaced ones too, until spilled
  std::uint32_t next_ = 0;
  std::size_t files_ = 0;
  std::int64_t textBytes_ = 0;
  std::size_t bytes_ = 0;
};

ContentFileSource MemLayer::source(std::vector<std::uint32_t>& inverted) const {
  ContentFileSource s;
  std::uint32_t removed = 0;
  for (const auto& item : paths_) removed += item.second.removed ? 1 : 0;
  s.entries = static_cast<std::uint32_t>(files_ + removed + removedBelow_.size());
  s.forEachEntry = [this](const std::function<void(const ContentEntry&)>& visit) {
    forEachFile([&](std::uint32_t, const ContentEntry& e) { visit(e); });
    for (const auto& [path, known] : paths_)
      if (known.removed) visit(ContentEntry{path, EntryType::removed, {}, 0});
    for (const std::string& folder : removedBelow_) visit(ContentEntry{folder, EntryType::removedBelow, {}, 0});
  };
  // The files' grams turned around by two stable counting sorts, on a
  // gram's low twelve bits and then its high twelve, each element holding
  // the other half and the entry's number (twenty bits): eight bytes for
  // each gram put, and no comparison sort.
  s.forEachGram = [this, &inverted](const std::function<void(Gram, const std::vector<std::uint32_t>&)>& visit) {
    constexpr std::size_t kBuckets = 1 << 12;
    std::vector<const Entry*> order;
    order.reserve(entries());
    forEachEntry([&](std::string_view, EntryType, const Entry& e) { order.push_back(&e); });
    std::vector<std::uint32_t> lowStarts(kBuckets + 1, 0), highStarts(kBuckets + 1, 0);
    for (const Entry* e : order) {
      for (std::uint32_t k = 0; k < e->gramCount; ++k) {
        const Gram g = arena_[e->gramsAt + k];
        ++lowStarts[(g & 0xFFF) + 1];
        ++highStarts[(g >> 12) + 1];
      }
    }
    for (std::size_t b = 0; b < kBuckets; ++b) {
      lowStarts[b + 1] += lowStarts[b];
      highStarts[b + 1] += highStarts[b];
    }
    const std::size_t total = lowStarts[kBuckets];
    inverted.assign(2 * total, 0);
    const auto byLow = inverted.begin(), byGram = inverted.begin() + static_cast<std::ptrdiff_t>(total);
    std::vector<std::uint32_t> at(lowStarts.begin(), lowStarts.end() - 1);
    for (std::uint32_t id = 0; id < order.size(); ++id) {
      const Entry* e = order[id];
      for (std::uint32_t k = 0; k < e->gramCount; ++k) {
        const Gram g = arena_[e->gramsAt + k];
        byLow[at[g & 0xFFF]++] = ((g >> 12) << 20) | id;
      }
    }
    at.assign(highStarts.begin(), highStarts.end() - 1);
    for (std::uint32_t low = 0; low < kBuckets; ++low) {
      for (std::uint32_t i = lowStarts[low]; i < lowStarts[low + 1]; ++i) {
        const std::uint32_t x = byLow[i];
        byGram[at[x >> 20]++] = (low << 20) | (x & (kMaxDeltaEntries - 1));
      }
    }
    std::vector<std::uint32_t> ids;
    for (std::uint32_t high = 0; high < kBuckets; ++high) {
      for (std::uint32_t i = highStarts[high]; i < highStarts[high + 1];) {
        const std::uint32_t low = byGram[i] >> 20;
        ids.clear();
        for (; i < highStarts[high + 1] && (byGram[i] >> 20) == low; ++i) ids.push_back(byGram[i] & (kMaxDeltaEntries - 1));
        visit(static_cast<Gram>((high << 12) | low), ids);
      }
    }
    inverted = {};
  };
  return s;
}

using LayerList = std::vector<std::shared_ptr<const Layer>>;

// What the newest of layers[from, to) that knows path+type says of it.
Found findIn(const LayerList& layers, std::size_t from, std::size_t to, std::string_view path, EntryType type,
             std::uint64_t hash) {
  for (std::size_t i = to; i-- > from;) {
    const Found f = layers[i]->find(path, type, hash);
    if (f.what != Found::What::nothing) return f;
  }
  return {};
}

// Every file entry of layers that no newer one hides, newest first.
void forEachLive(const LayerList& layers, const std::function<void(const ContentEntry&)>& visit) {
  for (std::size_t i = layers.size(); i-- > 0;) {
    layers[i]->forEachFile([&](std::uint32_t, const ContentEntry& e) {
      if (findIn(layers, i + 1, layers.size(), e.path, e.type, pathHash(e.path)).what == Found::What::nothing)
        visit(e);
    });
  }
}

// Which files of a snapshot cannot hold one needle.
class Candidates : public ContentCandidates {
 public:
  Candidates(LayerList layers, const std::vector<Gram>& grams) : layers_(std::move(layers)) {
    holding_.reserve(layers_.size());
    for (const auto& layer : layers_) holding_.push_back(layer->holdingAll(grams));
  }
  bool ruledOut(std::string_view path, std::int64_t size, std::int64_t modifiedMs, ContentKind kind) const override {
    const EntryType type = entryTypeOf(kind);
    const std::uint64_t hash = pathHash(path);
    for (std::size_t i = layers_.size(); i-- > 0;) {
      const Found f = layers_[i]->find(path, type, hash);
      if (f.what == Found::What::removed) return false;
      if (f.what == Found::What::entry)
        return f.stamp == ContentStamp{size, modifiedMs} && !bitSet(holding_[i], f.index);
    }
    return false;
  }

 private:
  LayerList layers_;
  std::vector<Bits> holding_;
};

class Snapshot : public ContentLookup {
 public:
  explicit Snapshot(LayerList layers) : layers_(std::move(layers)) {}
  std::unique_ptr<const ContentCandidates> candidates(std::string_view needle, bool ignoreAccents) const override {
    const std::optional<std::vector<Gram>> grams = needleGrams(needle, ignoreAccents);
    if (!grams) return nullptr;
    return std::make_unique<Candidates>(layers_, *grams);
  }
  const LayerList& layers() const { return layers_; }

 private:
  LayerList layers_;
};

// Layers that follow each other, all files, as one file's source: every
// file entry that no layer among them hides, and, when older layers stay
// beside the result, what they forget. Entry numbers run layer by layer,
// oldest first, so each gram's lists come out ascending one after another.
class MergeSource {
 public:
  MergeSource(LayerList layers, bool keepRemovals) : layers_(std::move(layers)), keepRemovals_(keepRemovals) {
    numbers_.resize(layers_.size());
    for (std::size_t i = 0; i < layers_.size(); ++i) {
      const ContentFile& f = *layers_[i]->file();
      numbers_[i].assign(f.entryCount(), kHidden);
      for (std::uint32_t e = 0; e < f.entryCount(); ++e) {
        const ContentEntry entry = f.entry(e);
        const bool kept = holdsGrams(entry.type)
                              ? findIn(layers_, i + 1, layers_.size(), entry.path, entry.type, pathHash(entry.path))
                                        .what == Found::What::nothing
                              : keepRemovals_;
        if (kept) numbers_[i][e] = count_++;
      }
    }
  }
  // What merging holds: the new numbers and the written file's table.
  std::size_t memoryBytes() const {
    std::size_t numbers = 0;
    for (const auto& layer : numbers_) numbers += layer.size();
    return 4 * numbers + 8 * static_cast<std::size_t>(count_);
  }

  ContentFileSource source() {
    ContentFileSource s;
    s.entries = count_;
    s.forEachEntry = [this](const std::function<void(const ContentEntry&)>& visit) {
      for (std::size_t i = 0; i < layers_.size(); ++i) {
        const ContentFile& f = *layers_[i]->file();
        for (std::uint32_t e = 0; e < f.entryCount(); ++e)
          if (numbers_[i][e] != kHidden) visit(f.entry(e));
      }
    };
    s.forEachGram = [this](const std::function<void(Gram, const std::vector<std::uint32_t>&)>& visit) {
      std::vector<ContentFile::GramCursor> cursors;
      std::vector<bool> more;
      for (const auto& layer : layers_) {
        cursors.push_back(layer->file()->grams());
        more.push_back(cursors.back().next());
      }
      std::vector<std::uint32_t> ids;
      while (true) {
        bool any = false;
        Gram gram = 0;
        for (std::size_t i = 0; i < cursors.size(); ++i)
          if (more[i] && (!any || cursors[i].gram() < gram)) gram = cursors[i].gram(), any = true;
        if (!any) break;
        ids.clear();
        for (std::size_t i = 0; i < cursors.size(); ++i) {
          if (!more[i] || cursors[i].gram() != gram) continue;
          const std::vector<std::uint32_t>& numbers = numbers_[i];
          cursors[i].list().forEach([&](std::uint32_t id) {
            if (numbers[id] != kHidden) ids.push_back(numbers[id]);
            return true;
          });
          more[i] = cursors[i].next();
        }
        if (!ids.empty()) visit(gram, ids);
      }
    };
    return s;
  }

 private:
  static constexpr std::uint32_t kHidden = UINT32_MAX;
  LayerList layers_;
  bool keepRemovals_;
  std::vector<std::vector<std::uint32_t>> numbers_;
  std::uint32_t count_ = 0;
};

}  // namespace

struct ContentStore::State {
  explicit State(std::string p) : path(std::move(p)), parts(path + ".parts") {}

  const std::string path;
  const std::string parts;  // the folder of this run's segments

  // Guards everything below it. Taken briefly: no file is written under it.
  mutable std::mutex mutex;
  std::condition_variable spilled;
  LayerList layers;  // oldest first; the delta is newer than all
  std::shared_ptr<MemLayer> delta = std::make_shared<MemLayer>();
  // Whether a snapshot may still be reading the delta, which is then copied
  // before it changes. Set as a snapshot takes it, under the lock: the
  // count of the delta's holders would order nothing between the threads.
  mutable bool deltaShared = false;
  int spillsUnderWay = 0;
  // A segment could not be written (a full disk): its delta stays in
  // memory, and puts are left out until a save writes everything, so that
  // memory stays bounded. A file left out is read by searches as unknown.
  bool unwritable = false;
  std::uint64_t segmentsMade = 0;
  std::size_t spillBytes = kDefaultSpillBytes;
  bool saved = true;     // the file at path holds everything in layers and delta
  // The main layer while its file could not yet take the place of the one
  // at path (on Windows, while a search still maps that one).
  std::shared_ptr<FileLayer> renameDue;
  std::string renameFrom;

  // One merge or save at a time; taken before `mutex`, never under it.
  std::mutex maintenance;

  std::atomic<std::int64_t> transientBytes{0};

  // The delta, for changing: a copy when a snapshot shares it.
  MemLayer& ownDelta() {
    if (deltaShared) {
      delta = std::make_shared<MemLayer>(*delta);
      deltaShared = false;
    }
    saved = false;
    return *delta;
  }
  LayerList snapshotLayers() const {
    LayerList all = layers;
    if (!delta->empty()) {
      all.push_back(delta);
      deltaShared = true;
    }
    return all;
  }
  // The delta as a layer of its own, never changed again; an empty one
  // takes its place.
  std::shared_ptr<const Layer> takeDelta() {
    std::shared_ptr<const Layer> frozen = std::move(delta);
    delta = std::make_shared<MemLayer>();
    deltaShared = false;
    return frozen;
  }
  std::string newSegmentPath(const char* kind = "segment-") {
    return joinPath({parts, kind + std::to_string(segmentsMade++)});
  }
  bool renameMain();

  void spillIfFull(std::unique_lock<std::mutex>& lock);
  void mergeSegments();
  std::shared_ptr<FileLayer> writeLayer(const ContentFileSource& source, const std::string& to, std::size_t memory,
                                        int tier = 0);
};

// Writes a layer's file and maps it; nullptr when that fails (a full
// disk), and then nothing is left of it.
std::shared_ptr<FileLayer> ContentStore::State::writeLayer(const ContentFileSource& source, const std::string& to,
                                                            std::size_t memory, int tier) {
  transientBytes += static_cast<std::int64_t>(memory);
  removeFile(to);
  const FileStatus status = writeContentFile(to, source);
  transientBytes -= static_cast<std::int64_t>(memory);
  std::shared_ptr<FileLayer> layer = status.ok() ? FileLayer::open(to, true) : nullptr;
  if (!layer) {
    removeFile(to);
    return nullptr;
  }
  layer->tier = tier;
  return layer;
}

void ContentStore::State::spillIfFull(std::unique_lock<std::mutex>& lock) {
  if (delta->residentBytes() < static_cast<std::int64_t>(spillBytes) && delta->entries() < kMaxDeltaEntries) return;
  spilled.wait(lock, [&] { return spillsUnderWay < kMaxSpillsUnderWay; });
  if (delta->residentBytes() < static_cast<std::int64_t>(spillBytes) && delta->entries() < kMaxDeltaEntries) return;
  std::shared_ptr<const Layer> frozen = takeDelta();
  layers.push_back(frozen);
  ++spillsUnderWay;
  const std::string to = newSegmentPath();
  lock.unlock();
  createDirectories(parts);
  std::vector<std::uint32_t> inverted;
  const auto& mem = static_cast<const MemLayer&>(*frozen);
  std::shared_ptr<const Layer> written = writeLayer(mem.source(inverted), to, mem.residentBytes());
  lock.lock();
  // A segment that cannot be written leaves the delta in memory, a layer
  // of its own, until save() writes it or fails too.
  if (written) {
    std::replace(layers.begin(), layers.end(), frozen, written);
  } else {
    unwritable = true;
  }
  --spillsUnderWay;
  spilled.notify_all();
  lock.unlock();
  mergeSegments();
  lock.lock();
}

// Size-tiered: whenever the newest layers are kMergeFanIn files of one
// tier, they become one file of the next.
void ContentStore::State::mergeSegments() {
  std::unique_lock<std::mutex> busy(maintenance, std::try_to_lock);
  if (!busy) return;
  while (true) {
    std::unique_lock<std::mutex> lock(mutex);
    std::size_t end = layers.size();
    while (end > 0 && !layers[end - 1]->file()) --end;
    std::size_t from = end;
    while (from > 0 && layers[from - 1]->file() && layers[from - 1]->tier == layers[end - 1]->tier &&
           end - from < kMergeFanIn)
      --from;
    if (end == 0 || end - from < kMergeFanIn || layers[end - 1]->tier == kMainTier) return;
    const LayerList merged(layers.begin() + static_cast<std::ptrdiff_t>(from),
                           layers.begin() + static_cast<std::ptrdiff_t>(end));
    const std::string to = newSegmentPath();
    const int tier = merged.back()->tier + 1;
    const bool keepRemovals = from > 0;
    lock.unlock();
    MergeSource source(merged, keepRemovals);
    std::shared_ptr<const Layer> written = writeLayer(source.source(), to, source.memoryBytes(), tier);
    if (!written) return;
    lock.lock();
    // Spills only add newer layers: the merged ones are where they were.
    const auto at = std::find(layers.begin(), layers.end(), merged.front());
    layers.erase(at + 1, at + static_cast<std::ptrdiff_t>(merged.size()));
    *at = written;
  }
}

ContentStore::ContentStore(std::string path) : state_(std::make_unique<State>(std::move(path))) {
  State& s = *state_;
  removeTree(s.parts);
  if (std::shared_ptr<FileLayer> main = FileLayer::open(s.path, false)) {
    main->tier = kMainTier;
    s.layers.push_back(main);
  } else {
    removeFile(s.path);
  }
}

ContentStore::~ContentStore() {
  State& s = *state_;
  std::lock_guard<std::mutex> busy(s.maintenance);
  std::unique_lock<std::mutex> lock(s.mutex);
  s.layers.clear();
  s.delta.reset();
  if (s.renameDue) {
    s.renameDue->keepFile();
    s.renameDue.reset();
    lock.unlock();
    renameReplacing(s.renameFrom, s.path);
  }
  removeTree(s.parts);
}

// A main file written in the segments' folder takes the place of the one
// at path; on Windows that fails while the old one is still mapped, and
// the next save (or the store's end) tries again.
bool ContentStore::State::renameMain() {
  if (!renameReplacing(renameFrom, path).ok()) return false;
  std::lock_guard<std::mutex> lock(mutex);
  // The layer's file is the one at path now: its segment's name may be
  // used again by a store opened later on the same file.
  renameDue->keepFile();
  renameDue.reset();
  return true;
}

std::optional<ContentStamp> ContentStore::stampOf(std::string_view path, ContentKind kind) const {
  const State& s = *state_;
  std::lock_guard<std::mutex> lock(s.mutex);
  const EntryType type = entryTypeOf(kind);
  const std::uint64_t hash = pathHash(path);
  Found f = s.delta->find(path, type, hash);
  if (f.what == Found::What::nothing) f = findIn(s.layers, 0, s.layers.size(), path, type, hash);
  if (f.what != Found::What::entry) return std::nullopt;
  return f.stamp;
}

void ContentStore::put(std::string_view path, ContentKind kind, ContentStamp stamp, const std::vector<Gram>& grams,
                       std::int64_t textBytes) {
  // A list out of order or with repeats would make a file that fails its
  // own check at the next start.
  std::vector<Gram> ordered;
  const std::vector<Gram>* taken = &grams;
  if (std::adjacent_find(grams.begin(), grams.end(), std::greater_equal<>()) != grams.end()) {
    ordered = grams;
    std::sort(ordered.begin(), ordered.end());
    ordered.erase(std::unique(ordered.begin(), ordered.end()), ordered.end());
    taken = &ordered;
  }
  State& s = *state_;
  std::unique_lock<std::mutex> lock(s.mutex);
  // Spilled before the put, not only after: threads that waited for a
  // spill would otherwise each add one entry past what a delta may number.
  while (!s.unwritable && s.delta->entries() >= kMaxDeltaEntries) s.spillIfFull(lock);
  if (s.unwritable) return;
  s.ownDelta().put(path, entryTypeOf(kind), stamp, *taken, textBytes);
  s.spillIfFull(lock);
}

void ContentStore::remove(std::string_view path) {
  State& s = *state_;
  std::unique_lock<std::mutex> lock(s.mutex);
  s.ownDelta().remove(path);
  s.spillIfFull(lock);
}

void ContentStore::removeBelow(std::string_view folder) {
  if (folder.empty()) return;
  State& s = *state_;
  std::unique_lock<std::mutex> lock(s.mutex);
  s.ownDelta().removeBelow(folder);
  s.spillIfFull(lock);
}

void ContentStore::forEach(const std::function<void(std::string_view, ContentKind, ContentStamp)>& visit) const {
  LayerList layers;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    layers = state_->snapshotLayers();
  }
  forEachLive(layers, [&](const ContentEntry& e) {
    visit(e.path, e.type == EntryType::bytes ? ContentKind::bytes : ContentKind::text, e.stamp);
  });
}

std::shared_ptr<const ContentLookup> ContentStore::lookup() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return std::make_shared<Snapshot>(state_->snapshotLayers());
}

bool ContentStore::save() {
  State& s = *state_;
  std::lock_guard<std::mutex> busy(s.maintenance);
  std::unique_lock<std::mutex> lock(s.mutex);
  s.spilled.wait(lock, [&] { return s.spillsUnderWay == 0; });
  if (s.saved && !s.renameDue) return true;
  if (!s.saved) {
    // The delta, and any delta a failed spill left, become segments first.
    if (!s.delta->empty()) {
      s.layers.push_back(s.takeDelta());
    }
    LayerList inMemory;
    for (const std::shared_ptr<const Layer>& layer : s.layers)
      if (!layer->file()) inMemory.push_back(layer);
    for (const std::shared_ptr<const Layer>& mem : inMemory) {
      const std::string to = s.newSegmentPath();
      lock.unlock();
      createDirectories(s.parts);
      std::vector<std::uint32_t> inverted;
      const auto& delta = static_cast<const MemLayer&>(*mem);
      std::shared_ptr<const Layer> written = s.writeLayer(delta.source(inverted), to, delta.residentBytes());
      lock.lock();
      if (!written) return false;
      std::replace(s.layers.begin(), s.layers.end(), mem, written);
    }
    s.unwritable = false;
    // Spills meanwhile only add newer layers behind these, perhaps still
    // in memory while their segments are written: those stay as they are.
    const LayerList merged(s.layers.begin(), std::find_if(s.layers.begin(), s.layers.end(),
                                                          [](const auto& layer) { return !layer->file(); }));
    const std::string to = s.newSegmentPath("main-");
    lock.unlock();
    createDirectories(s.parts);
    MergeSource source(merged, false);
    std::shared_ptr<FileLayer> written = s.writeLayer(source.source(), to, source.memoryBytes(), kMainTier);
    if (!written) return false;
    lock.lock();
    s.layers.erase(s.layers.begin(), s.layers.begin() + static_cast<std::ptrdiff_t>(merged.size()));
    s.layers.insert(s.layers.begin(), written);
    // What was put meanwhile is in the delta, not in the file.
    s.saved = s.delta->empty() && s.layers.size() == 1;
    s.renameDue = written;
    s.renameFrom = to;
  }
  const bool saved = s.saved;
  lock.unlock();
  return s.renameMain() && saved;
}

ContentStore::Stats ContentStore::stats() const {
  const State& s = *state_;
  LayerList layers;
  Stats out;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    layers = s.snapshotLayers();
    out.residentBytes = s.transientBytes.load();
  }
  for (const auto& layer : layers) {
    out.diskBytes += layer->diskBytes();
    out.residentBytes += layer->residentBytes();
    out.files += layer->fileCount();
    out.textBytes += layer->fileTextBytes();
  }
  return out;
}

void ContentStore::setSpillBytes(std::size_t bytes) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->spillBytes = bytes;
}
