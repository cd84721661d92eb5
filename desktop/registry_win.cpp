/*
 * Writes and deletes keys below HKEY_CURRENT_USER. regSet opens one key, sends each value to the
 * writeValue overload for its type and closes the key again.
 */
#include "desktop/registry.h"

#include "desktop/winapi_win.h"

namespace {

void writeValue(HKEY key, const std::string& name, const std::string& text) {
  const std::wstring wide = widen(text);
  // The size is in bytes and includes the NUL: "abc" gives (3 + 1) * 2 = 8.
  const DWORD bytes = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
  RegSetValueExWEntry()(key, u16(name).get(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()), bytes);
}

void writeValue(HKEY key, const std::string& name, std::uint32_t number) {
  const DWORD value = number;
  RegSetValueExWEntry()(key, u16(name).get(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof value);
}

}  // namespace

FileStatus regSet(const std::string& keyPath, const RegValues& values) {
  // A null or empty sub-key would name HKEY_CURRENT_USER itself.
  const U16 path = u16(keyPath);
  HKEY key = nullptr;
  // path.get() is null when the path holds a NUL character, so such a path fails before the
  // registry is called.
  if (keyPath.empty() || !path.get() ||
      RegCreateKeyExWEntry()(HKEY_CURRENT_USER, path.get(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                             nullptr) != ERROR_SUCCESS)
    return FileStatus::failure("cannot write registry key " + keyPath);
  // Results of the single writes are dropped, so one failing value does not stop the rest.
  for (const auto& [name, value] : values)
    std::visit([&](const auto& v) { writeValue(key, name, v); }, value);
  RegCloseKeyEntry()(key);
  return FileStatus::success();
}

void regDelete(const std::string& keyPath) {
  // A null or empty sub-key would make this delete everything under
  // HKEY_CURRENT_USER.
  const U16 path = u16(keyPath);
  if (keyPath.empty() || !path.get()) return;
  RegDeleteTreeWEntry()(HKEY_CURRENT_USER, path.get());
}
