/*
 * Finds system functions at run time and prepares wide text for them.
 */
#include "desktop/winapi_win.h"

void* resolveWinEntry(const wchar_t* library, const char* name) {
  HMODULE module = LoadLibraryW(library);
  FARPROC entry = module ? GetProcAddress(module, name) : nullptr;
  if (!entry) {
    std::wstring message = L"Missing Windows function: ";
    message += widen(name);
    FatalAppExitW(0, message.c_str());
  }
  return reinterpret_cast<void*>(entry);
}

// Text with a NUL is left unconverted, since Windows would read only the part before it.
U16::U16(std::string_view text) : ok_(text.find('\0') == std::string_view::npos) {
  if (ok_) text_ = widen(text);
}
