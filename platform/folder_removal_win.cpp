#include "platform/folder_removal.h"

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/win.h"

void removeFolderLater(const std::string& dir) {
  const std::string cmd = findOnPath("cmd.exe");
  if (cmd.empty()) return;
  // Windows file names cannot hold a double quote, so quoting the path is
  // enough to keep it one argument of rmdir.
  std::wstring line = widen("cmd.exe /c timeout /t 3 /nobreak >nul & rmdir /s /q \"" + dir + "\"");
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  // Started from inside `dir` (as the uninstall shortcut does), the helper
  // would hold it as its working folder and rmdir could never remove it.
  const std::wstring workingDir = widen(parentPath(dir));
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(widen(cmd).c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      workingDir.c_str(), &si, &pi))
    return;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}
