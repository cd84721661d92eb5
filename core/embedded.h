// The files of the ui/ folder, built into the executable.
#pragma once

#include <string_view>

struct EmbeddedFile {
  std::string_view name;  // file name inside ui/, such as "index.html"
  std::string_view data;
};

// The embedded file of that name, or nullptr.
const EmbeddedFile* findEmbedded(std::string_view name);
