/*
 * Win32 process starting, program lookup and immediate exit, with text widened for the system
 * calls and found paths narrowed on return.
 */
#include "platform/process.h"

#include "platform/cmdline.h"
#include "platform/win.h"

bool startProcess(const std::string& exe, const std::vector<std::string>& args,
                  const std::string& workingDir) {
  std::wstring app = widen(exe);
  // CreateProcessW may write into its command line, so it gets a mutable string.
  std::wstring line = widen(windowsCommandLine(exe, args));
  const std::wstring dir = widen(workingDir);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      dir.empty() ? nullptr : dir.c_str(), &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

std::string findOnPath(const std::string& name) {
  wchar_t buf[MAX_PATH];
  DWORD n = SearchPathW(nullptr, widen(name).c_str(), L".exe", MAX_PATH, buf, nullptr);
  // Zero means nothing was found; a too-small buffer yields the size needed, not a usable path.
  if (n == 0 || n >= MAX_PATH) return "";
  return narrow(std::wstring_view(buf, n));
}

void endProcessNow(int code) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  for (;;) Sleep(INFINITE);
}
