// One file of the content index, as the store writes it and reads it where
// it lies (mapped): its entries (a file's path, kind and stamp, or the
// forgetting of a path or of everything below a folder, which a newer
// segment says of older ones), a hash table that finds an entry by its
// path in a probe or a few, and for each gram the entries whose text holds
// it, compressed. The main file and the segments spilled while indexing
// have this one format.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/content_grams.h"
#include "platform/new_file.h"
#include "search/content_lookup.h"

// A file as the quick index lists it: an entry is taken only for a file
// listed with exactly these.
struct ContentStamp {
  std::int64_t size = 0;
  std::int64_t modifiedMs = 0;
  bool operator==(const ContentStamp&) const = default;
};

// What an entry says: a file's grams of one kind, or that a path (both
// kinds), or everything below a folder (the folder too), is forgotten.
enum class EntryType : std::uint8_t { bytes = 0, text = 1, removed = 2, removedBelow = 3 };

inline EntryType entryTypeOf(ContentKind kind) {
  return kind == ContentKind::bytes ? EntryType::bytes : EntryType::text;
}
inline bool holdsGrams(EntryType type) { return type == EntryType::bytes || type == EntryType::text; }

struct ContentEntry {
  std::string_view path;
  EntryType type = EntryType::bytes;
  ContentStamp stamp;          // of a file's entry
  std::int64_t textBytes = 0;  // the text its grams were taken from
};

// The hash by which every file of the format finds an entry: a path's
// hash, taken once for all the files and types asked, and from it the
// hash of the path with one type.
std::uint64_t pathHash(std::string_view path);
std::uint64_t entryHash(std::uint64_t pathHash, EntryType type);

// The entries of one gram, ascending: varint gaps, or a bitmap of all the
// file's entries where that is smaller.
class PostingList {
 public:
  PostingList() = default;
  PostingList(std::string_view payload, bool bitmap, std::uint32_t count)
      : payload_(payload), bitmap_(bitmap), count_(count) {}
  std::uint32_t count() const { return count_; }
  std::size_t byteSize() const { return payload_.size(); }
  bool bitmap() const { return bitmap_; }
  // For a bitmap: whether it holds the entry.
  bool bitmapHolds(std::uint32_t entry) const {
    return (static_cast<unsigned char>(payload_[entry >> 3]) >> (entry & 7)) & 1;
  }
  // Hands each entry to `take`, ascending, until it returns false.
  template <typename Take>
  void forEach(Take&& take) const;

 private:
  std::string_view payload_;
  bool bitmap_ = false;
  std::uint32_t count_ = 0;
};

class ContentFile {
 public:
  // The file in `bytes` (which must outlive it); nullopt unless they are
  // wholly a file of this format and version: sizes that fit, checksums
  // that match, and every entry, table slot and posting well-formed (paths
  // inside the file, grams ascending, entries of a posting ascending and
  // naming files), so that nothing read later can go astray.
  static std::optional<ContentFile> open(std::string_view bytes);
  // A file this process has just written and not let go of (a segment):
  // only its trailer and the sizes of its sections are checked, which
  // spares reading it whole once more.
  static std::optional<ContentFile> openOwn(std::string_view bytes);

  std::uint32_t entryCount() const { return entries_; }
  ContentEntry entry(std::uint32_t index) const;
  // The entry of exactly this path and type, hash being entryHash's of them.
  std::optional<std::uint32_t> find(std::string_view path, EntryType type, std::uint64_t hash) const;
  // True when some entry forgets everything below a folder.
  bool removesBelow() const { return removedBelow_ > 0; }

  std::optional<PostingList> postings(Gram gram) const;
  // The entries (ascending) whose grams hold every one of `grams`
  // (ascending, distinct, not empty).
  std::vector<std::uint32_t> holdingAll(const std::vector<Gram>& grams) const;

  // Every gram's list in ascending order of the grams, for merging.
  class GramCursor {
   public:
    bool next();
    Gram gram() const { return gram_; }
    const PostingList& list() const { return list_; }

   private:
    friend class ContentFile;
    std::string_view rest_;
    Gram gram_ = 0;
    PostingList list_;
  };
  GramCursor grams() const;

 private:
  class Checker;
  // The entry's number + 1 in table slot i, 0 for an empty slot.
  std::uint32_t slot(std::uint32_t i) const;
  std::string_view bytes_;
  std::uint32_t entries_ = 0;
  std::uint32_t slots_ = 0;
  std::uint64_t removedBelow_ = 0;
  std::string_view paths_;
  std::string_view slotBytes_;
  std::string_view postings_;
  std::string_view sparse_;  // every kSparseEvery-th gram and where its list is
};

// What a file is written from: its entries, visited twice in the same
// order (their numbers are that order), and each gram with the numbers of
// the entries that hold it, grams ascending, numbers ascending.
struct ContentFileSource {
  std::uint32_t entries = 0;
  std::function<void(const std::function<void(const ContentEntry&)>&)> forEachEntry;
  std::function<void(const std::function<void(Gram, const std::vector<std::uint32_t>&)>&)> forEachGram;
};

// Writes a new file at `path` (nothing may be there yet), streamed: the
// memory it takes is four bytes a table slot (two slots an entry) and a
// few megabytes, however many the grams. The source's grams are made on a
// thread of its own while the lists are encoded and written; an exception
// from the source (memory running out) fails the write with its reason,
// and what was written is the caller's to remove.
FileStatus writeContentFile(const std::string& path, const ContentFileSource& source);

// The same file with its checksums made right, so that a test or a fuzzer
// can reach the checks behind them; unchanged when it is too short.
std::string resealContentFile(std::string bytes);

template <typename Take>
void PostingList::forEach(Take&& take) const {
  if (bitmap_) {
    for (std::size_t byte = 0; byte < payload_.size(); ++byte) {
      unsigned bits = static_cast<unsigned char>(payload_[byte]);
      while (bits) {
        const int bit = std::countr_zero(bits);
        if (!take(static_cast<std::uint32_t>(byte * 8 + bit))) return;
        bits &= bits - 1;
      }
    }
    return;
  }
  std::uint32_t entry = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(payload_.data());
  const auto* end = p + payload_.size();
  for (bool first = true; p < end; first = false) {
    std::uint32_t gap = 0;
    for (int shift = 0; p < end; shift += 7) {
      const unsigned char b = *p++;
      gap |= static_cast<std::uint32_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) break;
    }
    entry = first ? gap : entry + gap;
    if (!take(entry)) return;
  }
}
