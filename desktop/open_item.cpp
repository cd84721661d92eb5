/*
 * Checks and encodes paths before they become part of a command line or a file address.
 */
#include "desktop/open_item.h"

namespace {

// Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 text
// would count as control characters.
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

bool isUnreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

bool fitsWindowsCommandLine(std::string_view text) {
  for (char c : text) {
    if (c == '"' || isControl(c)) return false;
  }
  return true;
}

std::optional<std::string> explorerSelectParams(std::string_view path) {
  // The backslash rule also refuses a drive root such as "C:\".
  if (path.empty() || path.back() == '\\' || !fitsWindowsCommandLine(path)) return std::nullopt;
  std::string params = "/select,\"";
  params += path;
  params += '"';
  return params;
}

std::string fileUri(std::string_view absolutePath) { return "file://" + percentEncodedPath(absolutePath); }

std::string percentEncodedPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri;
  for (char c : path) {
    if (isUnreserved(c) || c == '/') {
      uri += c;
    } else {
      // Unsigned, so that both halves index kHex within bounds: byte 0xC3 becomes "%C3".
      const auto byte = static_cast<unsigned char>(c);
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0xF];
    }
  }
  return uri;
}
