#include <fstream>
#include <sstream>

#include "platform/mime_registry.h"

std::optional<std::string> systemContentType(std::string_view extension) {
  // Read once: the file is small and changes only with system packages.
  static const std::string table = [] {
    std::ifstream in("/etc/mime.types", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
  }();
  return findInMimeTypes(table, extension);
}
