#include "platform/mime_registry.h"
#include "platform/win.h"

std::optional<std::string> systemContentType(std::string_view extension) {
  const std::optional<std::u16string> key = utf8ToUtf16NoNul(extension);
  if (extension.size() < 2 || extension[0] != '.' || !key) return std::nullopt;
  wchar_t value[256];
  DWORD bytes = sizeof value;
  // The registry is asked each time: users and installers change it while
  // the program runs, and one lookup costs microseconds.
  if (RegGetValueW(HKEY_CLASSES_ROOT, reinterpret_cast<const wchar_t*>(key->c_str()), L"Content Type",
                   RRF_RT_REG_SZ, nullptr, value, &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return narrow(std::wstring_view(value, bytes / sizeof(wchar_t)));
}
