// The only header that includes <windows.h>. Private to the Windows bodies
// of platform/ and desktop/.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
// Windows 10: the oldest system the program supports; mingw-w64 otherwise
// hides declarations newer than Windows XP.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/paths.h"
#include "platform/utf.h"

// Closes a Windows handle on every way out of the scope that holds it.
// An invalid handle is not closed.
template <BOOL(WINAPI* Close)(HANDLE)>
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE h) : h_(h) {}
  ~ScopedHandle() {
    if (h_ != INVALID_HANDLE_VALUE && h_ != nullptr) Close(h_);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }

 private:
  HANDLE h_;
};
using FileHandle = ScopedHandle<CloseHandle>;
using FindHandle = ScopedHandle<FindClose>;

// UTF-8 to the wide text a W function takes (lone surrogates kept).
inline std::wstring widen(std::string_view text) {
  std::u16string u = utf8ToUtf16(text);
  return std::wstring(u.begin(), u.end());
}

// The wide form of a native path for a file-system call: the
// extended-length form, which no call limits to 260 characters. Empty,
// which every call refuses, for a path that is relative or holds a NUL:
// nothing is ever looked up against the working folder.
inline std::wstring systemPath(std::string_view path) {
  if (!isAbsolutePath(path)) return {};
  return widen(extendedLengthPath(path));
}

// The pattern that lists everything in a folder given by systemPath; a
// drive root such as \\?\C:\ already ends with its separator.
inline std::wstring searchPattern(std::wstring folder) {
  if (folder.back() != L'\\') folder += L'\\';
  return folder + L'*';
}

// Wide text from Windows back to UTF-8, up to the first NUL.
inline std::string narrow(std::wstring_view text) {
  return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}
