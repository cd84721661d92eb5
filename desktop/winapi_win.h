// The Windows entry points the desktop code calls. None is bound when the
// executable is linked: each is looked up by name in its system library the
// first time it is called, and the library stays loaded. Windows only.
#pragma once

#include "platform/win.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

// Loads the library and finds the entry point; a missing one ends the
// process with a message, since the program cannot work without it.
void* resolveWinEntry(const wchar_t* library, const char* name);

// Defines NameEntry(): the bound pointer, looked up once, safe to call from
// several threads at once (function-local statics are initialised once).
#define SK_WIN_ENTRY(library, name)                                                  \
  inline decltype(&::name) name##Entry() {                                           \
    static const auto bound = reinterpret_cast<decltype(&::name)>(resolveWinEntry(library, #name)); \
    return bound;                                                                     \
  }

SK_WIN_ENTRY(L"shell32.dll", ShellExecuteW)
SK_WIN_ENTRY(L"user32.dll", MessageBoxW)
SK_WIN_ENTRY(L"user32.dll", EnumWindows)
SK_WIN_ENTRY(L"user32.dll", GetWindowTextW)
SK_WIN_ENTRY(L"user32.dll", GetClassNameW)
SK_WIN_ENTRY(L"user32.dll", IsWindowVisible)
SK_WIN_ENTRY(L"user32.dll", SendMessageW)
SK_WIN_ENTRY(L"shell32.dll", SHGetPropertyStoreForWindow)
SK_WIN_ENTRY(L"shell32.dll", SetCurrentProcessExplicitAppUserModelID)
SK_WIN_ENTRY(L"ole32.dll", CoInitializeEx)
SK_WIN_ENTRY(L"ole32.dll", CoUninitialize)
SK_WIN_ENTRY(L"ole32.dll", CoCreateInstance)
SK_WIN_ENTRY(L"advapi32.dll", RegCreateKeyExW)
SK_WIN_ENTRY(L"advapi32.dll", RegSetValueExW)
SK_WIN_ENTRY(L"advapi32.dll", RegCloseKey)
SK_WIN_ENTRY(L"advapi32.dll", RegDeleteTreeW)
SK_WIN_ENTRY(L"shell32.dll", SHGetFolderPathW)
SK_WIN_ENTRY(L"shell32.dll", SHCreateItemFromParsingName)
SK_WIN_ENTRY(L"shell32.dll", Shell_NotifyIconW)
SK_WIN_ENTRY(L"user32.dll", CreateWindowExW)
SK_WIN_ENTRY(L"user32.dll", RegisterClassExW)
SK_WIN_ENTRY(L"user32.dll", DefWindowProcW)
SK_WIN_ENTRY(L"user32.dll", DestroyWindow)
SK_WIN_ENTRY(L"user32.dll", LoadImageW)
SK_WIN_ENTRY(L"kernel32.dll", GetModuleHandleW)

#undef SK_WIN_ENTRY

// A NUL-terminated wide copy of UTF-8 text for one Windows call, or a null
// pointer when the text holds a NUL character. Use it inside the call's
// expression: the copy lives until the call has returned.
class U16 {
 public:
  explicit U16(std::string_view text);
  const wchar_t* get() const { return ok_ ? text_.c_str() : nullptr; }

 private:
  std::wstring text_;
  bool ok_;
};
inline U16 u16(std::string_view text) { return U16(text); }
