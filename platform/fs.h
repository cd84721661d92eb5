// Small file-system questions and actions on native paths.
#pragma once

#include <string>

// True when the system reports information for the path, whatever it names
// (file, folder, device); false on any error.
bool pathExists(const std::string& path);

// Creates the folder and every missing parent (0755 where honoured).
// An existing folder counts as success.
bool createDirectories(const std::string& path);
