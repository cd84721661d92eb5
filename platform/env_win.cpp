/*
 * Asks Windows for the user's folders, the working folder and the program's own path through the
 * wide-character API, and hands the answers back as narrow strings. The folder getters that rest
 * on getEnv cannot tell an unset variable from an empty one. Nothing is cached, so a later call
 * sees a changed environment or working folder.
 */
#include "platform/env.h"

#include <vector>

#include "platform/paths.h"
#include "platform/win.h"
// After windows.h.
#include <shlobj.h>

std::string getEnv(const std::string& name) {
  const std::wstring wname = widen(name);
  DWORD size = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (size == 0) return "";
  std::vector<wchar_t> buf(size);
  DWORD got = GetEnvironmentVariableW(wname.c_str(), buf.data(), size);
  // On success the count leaves out the NUL: "abc" gives size 4, then got 3. A count of size or
  // more means the value grew between the two calls.
  if (got == 0 || got >= size) return "";
  return narrow(std::wstring_view(buf.data(), got));
}

std::string homeDir() { return getEnv("USERPROFILE"); }

std::string localAppDataDir() { return getEnv("LOCALAPPDATA"); }

std::string roamingAppDataDir() {
  if (std::string value = getEnv("AppData"); !value.empty()) return value;
  // Without the variable the shell still knows the user's own folder; a
  // shared one (such as the system's temporary folder) is never taken.
  wchar_t buf[MAX_PATH];
  if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buf) != S_OK) return "";
  return narrow(std::wstring_view(buf));
}

std::string tempDir() {
  wchar_t buf[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  if (n == 0 || n > MAX_PATH) return ".";
  return cleanPath(narrow(std::wstring_view(buf, n)));
}

std::string currentFolder() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return {};
  std::wstring folder(size, L'\0');
  const DWORD n = GetCurrentDirectoryW(size, folder.data());
  if (n == 0 || n >= size) return {};
  folder.resize(n);
  return narrow(folder);
}

std::optional<std::string> executablePath() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::nullopt;
    // A path that does not fit is cut and the count equals the buffer size, so only a smaller
    // count is a whole path. The buffer doubles from 260 and the search ends at 33280.
    if (n < buf.size()) return narrow(std::wstring_view(buf.data(), n));
    if (buf.size() >= 32768) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
}

namespace {

// GetFinalPathNameByHandleW answers in the \\?\ form; callers compare and
// show ordinary paths.
std::string withoutVerbatimPrefix(std::string path) {
  // Tested before the shorter prefix, which matches too: \\?\UNC\srv\share becomes \\srv\share,
  // not UNC\srv\share.
  if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + path.substr(8);
  if (path.rfind("\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

}  // namespace

std::optional<std::string> resolveLinks(const std::string& path) {
  const std::wstring wpath = systemPath(path);
  // Asking for no access rights is enough to query the name, and a folder opens only with
  // FILE_FLAG_BACKUP_SEMANTICS.
  FileHandle file(CreateFileW(wpath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return std::nullopt;
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetFinalPathNameByHandleW(file.get(), buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
    if (n == 0) return std::nullopt;
    if (n < buf.size()) return withoutVerbatimPrefix(narrow(std::wstring_view(buf.data(), n)));
    buf.resize(n + 1);
  }
}
