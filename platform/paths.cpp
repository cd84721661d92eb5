#include "platform/paths.h"

#include <vector>

namespace {

bool isSeparator(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::windows && c == '\\');
}

bool isDriveLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Length of the Windows volume prefix: "C:" or "\\server\share".
size_t volumeLength(std::string_view path, PathStyle style) {
  if (style != PathStyle::windows) return 0;
  if (path.size() >= 2 && path[1] == ':' && isDriveLetter(path[0])) return 2;
  // A share needs both names: "\\srv\share\x" gives 11, the length of "\\srv\share", while
  // "\\srv\" has no share name and gives 0.
  if (path.size() >= 5 && isSeparator(path[0], style) &&
      isSeparator(path[1], style) && !isSeparator(path[2], style)) {
    size_t n = 3;
    while (n < path.size() && !isSeparator(path[n], style)) ++n;
    if (n + 1 < path.size() && !isSeparator(path[n + 1], style)) {
      ++n;
      while (n < path.size() && !isSeparator(path[n], style)) ++n;
      return n;
    }
  }
  return 0;
}

// POSIX text stays as it is, since a backslash there is an ordinary character of a name.
std::string withSeparators(std::string_view text, PathStyle style) {
  std::string out(text);
  if (style == PathStyle::windows) {
    for (char& c : out)
      if (c == '/') c = '\\';
  }
  return out;
}

}  // namespace

char pathSeparator(PathStyle style) {
  return style == PathStyle::windows ? '\\' : '/';
}

std::string cleanPath(std::string_view path, PathStyle style) {
  const size_t volLen = volumeLength(path, style);
  const std::string volume = withSeparators(path.substr(0, volLen), style);
  std::string_view rest = path.substr(volLen);
  // "C:\a" is rooted but "C:a" is not, and the result keeps that difference.
  const bool rooted = !rest.empty() && isSeparator(rest[0], style);

  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && isSeparator(rest[i], style)) ++i;
    size_t start = i;
    while (i < rest.size() && !isSeparator(rest[i], style)) ++i;
    std::string_view part = rest.substr(start, i - start);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." cancels the name before it but not another "..": "a/../../b" becomes "../b".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      // Nothing lies above the root, so "/../a" becomes "/a".
      if (rooted) continue;
    }
    parts.push_back(part);
  }

  const char sep = pathSeparator(style);
  std::string out = volume;
  if (rooted) out += sep;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += sep;
    out += parts[k];
  }
  // Reached when the names cancel out, as in "a/..", or for an empty path.
  if (out.empty()) return ".";
  return out;
}

// A later element never starts afresh at the root: "a" and "/b" give "a/b". Only empty elements
// give an empty result, not ".".
std::string joinPath(std::initializer_list<std::string_view> elements,
                     PathStyle style) {
  std::string joined;
  for (std::string_view e : elements) {
    if (e.empty()) continue;
    if (!joined.empty()) joined += pathSeparator(style);
    joined += e;
  }
  if (joined.empty()) return joined;
  return cleanPath(joined, style);
}

namespace {

// Position of the last separator, or npos.
size_t lastSeparator(std::string_view path, PathStyle style) {
  // `i` stays one past the position tested, so the unsigned count can stop at 0.
  for (size_t i = path.size(); i > 0; --i)
    if (isSeparator(path[i - 1], style)) return i - 1;
  return std::string_view::npos;
}

}  // namespace

std::string parentPath(std::string_view path, PathStyle style) {
  const size_t volLen = volumeLength(path, style);
  std::string_view rest = path.substr(volLen);
  const size_t sep = lastSeparator(rest, style);
  if (sep == std::string_view::npos)
    return cleanPath(path.substr(0, volLen), style);
  // Keeping the separator makes the parent of "/a" come out as "/". A trailing one counts too:
  // "/a/b/" gives "/a/b".
  return cleanPath(path.substr(0, volLen + sep + 1), style);
}

// Trailing separators are dropped first, so "/a/b/" gives "b" and a bare root gives an empty name.
std::string baseName(std::string_view path, PathStyle style) {
  std::string_view rest = path.substr(volumeLength(path, style));
  while (!rest.empty() && isSeparator(rest.back(), style)) rest.remove_suffix(1);
  const size_t sep = lastSeparator(rest, style);
  return std::string(sep == std::string_view::npos ? rest : rest.substr(sep + 1));
}

namespace {

// "\\?\" turns off the system's cleaning of what follows; "\\.\" names a
// device. Either is taken exactly as written.
bool hasNamespacePrefix(std::string_view path) {
  return path.size() >= 4 && path[0] == '\\' && path[1] == '\\' && (path[2] == '?' || path[2] == '.') &&
         path[3] == '\\';
}

bool isDrivePath(std::string_view path, PathStyle style) {
  return path.size() >= 3 && volumeLength(path, style) == 2 && isSeparator(path[2], style);
}

}  // namespace

bool isAbsolutePath(std::string_view path, PathStyle style) {
  // System calls that take C strings would stop at the NUL and use a shorter path.
  if (path.find('\0') != std::string_view::npos) return false;
  if (style == PathStyle::posix) return path.starts_with('/');
  if (hasNamespacePrefix(path)) return path.size() > 4;
  // A volume longer than 2 can only be a share, which is absolute even without a following
  // separator; "C:" and "C:a" are not.
  return isDrivePath(path, style) || volumeLength(path, style) > 2;
}

bool isEntryName(std::string_view name, PathStyle style) {
  if (name.empty() || name == "." || name == "..") return false;
  const std::string_view forbidden =
      style == PathStyle::windows ? std::string_view("\0/\\", 3) : std::string_view("\0/", 2);
  return name.find_first_of(forbidden) == std::string_view::npos;
}

bool isBareDrive(std::string_view path, PathStyle style) {
  return path.size() == 2 && volumeLength(path, style) == 2;
}

std::string extendedLengthPath(std::string_view path) {
  constexpr PathStyle style = PathStyle::windows;
  if (hasNamespacePrefix(path) || !isAbsolutePath(path, style)) return std::string(path);
  // The prefix turns off the system's own cleaning, so "/" and ".." must be resolved before it is
  // added.
  const std::string cleaned = cleanPath(path, style);
  // Cleaning can itself produce the prefix: "//?/C:/a" becomes "\\?\C:\a".
  if (hasNamespacePrefix(cleaned)) return cleaned;
  if (isDrivePath(cleaned, style)) return "\\\\?\\" + cleaned;
  // One of the two leading backslashes is dropped: "\\srv\share\a" becomes "\\?\UNC\srv\share\a".
  return "\\\\?\\UNC" + cleaned.substr(1);
}

std::string fileUrl(std::string_view path, PathStyle style) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  if (style == PathStyle::windows && isDrivePath(path, style)) {
    out += '/';
    out.append(path.substr(0, 2));
    path.remove_prefix(2);
  } else if (style == PathStyle::windows && path.starts_with("\\\\")) {
    path.remove_prefix(2);
  }
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved =
        isDriveLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (isSeparator(c, style)) {
      out += '/';
    } else if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

bool isAtOrBelow(std::string_view path, std::string_view folder, PathStyle style) {
  if (folder.empty() || !path.starts_with(folder)) return false;
  const char separator = pathSeparator(style);
  return path.size() == folder.size() || folder.back() == separator || path[folder.size()] == separator;
}
