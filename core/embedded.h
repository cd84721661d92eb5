// The files of the ui/ folder, built into the executable.
#pragma once

#include <string_view>

struct EmbeddedFile {
  std::string_view name;  // file name inside ui/, such as "index.html"
  std::string_view data;
  // A page's inline scripts as content-security-policy sources, one
  // 'sha256-<base64>' each, separated by spaces; empty for other files.
  std::string_view scriptHashes;
};

// The embedded file of that name, or nullptr.
const EmbeddedFile* findEmbedded(std::string_view name);
