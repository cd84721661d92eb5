// Lexical path rules for Windows and POSIX paths held as UTF-8 text.
// Pure string functions: every style can be checked on any machine.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

enum class PathStyle { windows, posix };

#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::posix;
#endif

// The separator the style writes ('\\' or '/').
char pathSeparator(PathStyle style = kNativePathStyle);

// Shortest lexically equal path: forward slashes become the style's
// separator (Windows), repeated separators collapse, "." elements vanish,
// ".." removes the element before it (and is dropped at a root), and no
// trailing separator remains except at a root such as "C:\" or "/".
// An empty path, or one that cleans to nothing, becomes ".".
std::string cleanPath(std::string_view path, PathStyle style = kNativePathStyle);

// Puts the separator between the non-empty elements and cleans the result.
// All elements empty gives the empty text.
std::string joinPath(std::initializer_list<std::string_view> elements,
                     PathStyle style = kNativePathStyle);

// Everything but the last element, cleaned ("C:\a\b.exe" -> "C:\a").
std::string parentPath(std::string_view path, PathStyle style = kNativePathStyle);

// The last element ("C:\a\b.exe" -> "b.exe"); empty for a root.
std::string baseName(std::string_view path, PathStyle style = kNativePathStyle);

// True when `path` is `folder` or lies below it, element by element: "/a/b"
// lies below "/a" and "/", never below "/a/b2"; false for an empty folder.
// Both as given, cleaned alike; letters are compared exactly.
bool isAtOrBelow(std::string_view path, std::string_view folder, PathStyle style = kNativePathStyle);

// True when the path names the same place whatever the working folder and
// holds no NUL (which the system would take as the path's end): on Windows
// a drive with its root ("C:\a"), a UNC path ("\\server\share") or an
// extended-length path ("\\?\C:\a"), never "C:a" or "\a"; elsewhere a
// path that begins with "/".
bool isAbsolutePath(std::string_view path, PathStyle style = kNativePathStyle);

// True when `name` can be one entry's name in a folder: not empty, not "."
// or "..", and without NUL or a separator ('/', and on Windows '\\' too),
// so that a path joined from a folder and it names an entry of that folder.
bool isEntryName(std::string_view name, PathStyle style = kNativePathStyle);

// True for a Windows drive letter alone ("D:"), which the walk reads as
// that drive's root; never true for a POSIX path.
bool isBareDrive(std::string_view path, PathStyle style = kNativePathStyle);

// The extended-length form that Windows file-system calls take without the
// 260-character limit: "C:\a" becomes "\\?\C:\a" and "\\srv\share\a"
// becomes "\\?\UNC\srv\share\a", cleaned first (that form skips the
// system's own cleaning). A path already in that form, or one that is not
// absolute, is returned unchanged.
std::string extendedLengthPath(std::string_view path);

// The file: address of an absolute path without the extended-length
// prefix, as browsers read it: "/a b/c" is "file:///a%20b/c", "C:\a\b" is
// "file:///C:/a/b" and "\\srv\share\a" is "file://srv/share/a". Each byte
// but letters, digits, "-._~" and the separators is written as %XX, so any
// name, in any script, survives.
std::string fileUrl(std::string_view path, PathStyle style = kNativePathStyle);
