#include "platform/os_error.h"
#include "platform/win.h"

std::string errorReason(int code) {
  wchar_t* reason = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&reason), 0, nullptr);
  std::wstring message = n ? std::wstring(reason, n) : L"error " + std::to_wstring(code);
  if (reason) LocalFree(reason);
  // System messages end with a full stop and a line break; the page shows
  // the text on one line.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
    message.pop_back();
  return narrow(message);
}

std::string lastErrorReason() { return errorReason(static_cast<int>(GetLastError())); }
