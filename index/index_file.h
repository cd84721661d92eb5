// Keeping the quick index across runs: one file in the configuration
// folder, with a magic, a format version and a checksum, so that a
// truncated, damaged or foreign file is recognised and the index rebuilt.
#pragma once

#include <optional>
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

// The file's bytes for these places.
std::string encodeIndex(const std::vector<SavedPlace>& places);

// The places in the bytes; nullopt unless they are wholly a file of this
// format and version with a matching checksum and well-formed trees
// (names in order, sub-folders that their parents list, bounded sizes).
std::optional<std::vector<SavedPlace>> decodeIndex(std::string_view bytes);
