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

struct SavedPlace {
  std::string root;
  NodePtr tree;
};

// "index.bin" in configDir().
std::string indexFilePath();

// "index.sock" in configDir(): on Linux, where a running program answers
// the command line's requests for the saved index.
std::string indexSocketPath();

// The file's bytes for these places.
std::string encodeIndex(const std::vector<SavedPlace>& places);

// The places in the bytes; nullopt unless they are wholly a file of this
// format and version with a matching checksum and well-formed trees
// (names in order, sub-folders that their parents list, bounded sizes).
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
