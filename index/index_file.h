// Keeping the quick index across runs: one file in the configuration
// folder, with a magic, a format version and a checksum, so that a
// truncated, damaged or foreign file is recognised and the index rebuilt.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "index/folder_node.h"
#include "platform/mapped_file.h"

struct SavedPlace {
  std::string root;
  NodePtr tree;
};

// "index.bin" in the configuration folder; empty when that may not be used
// (see configPath).
std::string indexFilePath();

// "index-content.bin" beside it, the content index (index/content_indexer.h);
// empty when the configuration folder may not be used.
std::string contentIndexFilePath();

// "index.sock" in the configuration folder (empty likewise): on Linux,
// where a running program answers the command line's requests for the
// saved index.
std::string indexSocketPath();

// The largest index file written or read: a gibibyte holds some twenty
// million entries, more than the disks of a desktop hold, and a file that
// claims more is not read at all (its checksum alone would read it whole).
inline constexpr std::uint64_t kMaxIndexFileBytes = std::uint64_t{1} << 30;

// The file's bytes for these places; larger than kMaxIndexFileBytes when
// they are too many to keep.
std::string encodeIndex(const std::vector<SavedPlace>& places);

// The file's bytes around a payload: its header with the payload's size and
// checksum, as encodeIndex writes it. Lets a test or a fuzzer craft a
// payload that the checksum does not refuse.
std::string withIndexHeader(std::string_view payload);

// The places in the bytes; nullopt unless they are wholly a file of this
// format and version, at most kMaxIndexFileBytes, with a matching checksum
// and well-formed trees: names in order, each a name an entry can have
// (never empty, ".", ".." or holding a NUL or a separator), sub-folders
// that their parents list, and bounded sizes. A place's root is taken as
// written: it is only ever compared with the places asked for.
std::optional<std::vector<SavedPlace>> decodeIndex(std::string_view bytes);

// The same file read where its bytes lie: checked as decodeIndex checks
// it, but a folder's entries are copied out only when asked for, so that
// reading a large index once costs little memory.
class IndexFileView {
 public:
  using Folder = std::uint32_t;
  struct Place {
    std::string root;
    Folder folder;
  };

  // nullopt where decodeIndex gives nullopt. The view points into
  // `bytes`, which must outlive it.
  static std::optional<IndexFileView> open(std::string_view bytes);

  const std::vector<Place>& places() const { return places_; }
  std::string_view name(Folder folder) const { return folders_[folder].name; }
  bool stale(Folder folder) const { return folders_[folder].stale; }
  // It or a folder below it is stale.
  bool staleBelow(Folder folder) const { return folders_[folder].staleBelow; }
  // Its sub-folder of exactly that name, or nullopt.
  std::optional<Folder> child(Folder folder, std::string_view name) const;
  std::span<const Folder> subs(Folder folder) const;
  FolderContents contents(Folder folder) const;

 private:
  class Parser;
  struct Stored {
    std::string_view name;
    std::string_view names;
    const char* records = nullptr;  // `count` records as stored
    std::uint32_t count = 0;
    std::uint32_t firstSub = 0;  // its sub-folders are subs_[firstSub, firstSub + subCount)
    std::uint32_t subCount = 0;
    bool stale = false;
    bool staleBelow = false;
  };
  IndexFileView() = default;
  // The index of the entry of that name in the folder's records, or its count.
  size_t find(Folder folder, std::string_view name) const;

  std::vector<Place> places_;
  std::vector<Stored> folders_;
  std::vector<Folder> subs_;
};

// The trees a view holds, copied out of its bytes.
std::vector<SavedPlace> placesOf(const IndexFileView& view);

// An index file read where it lies, for as long as this lives.
class SavedIndexFile {
 public:
  // The file at `path` checked as IndexFileView::open checks its bytes;
  // nullopt with `whyNot` said when it cannot be read, is another user's
  // (see isUserOwned), or is not wholly a file of ours. A file larger than
  // its header says, or than kMaxIndexFileBytes, is refused with only its
  // header read.
  static std::optional<SavedIndexFile> open(const std::string& path, std::string& whyNot);

  const IndexFileView& view() const { return view_; }

 private:
  SavedIndexFile(MappedFile file, IndexFileView view) : file_(std::move(file)), view_(std::move(view)) {}
  MappedFile file_;  // the view's bytes
  IndexFileView view_;
};
