/*
 * Forwards each request to the matching Windows call through the lazily bound entry points,
 * converting UTF-8 arguments on the way. The calls have no owner window.
 */
#include "desktop/shell.h"

#include "desktop/winapi_win.h"

namespace {

// The shell's number for the folder (its CSIDL); -1, which names no
// folder, for any other value.
int shellFolderId(SpecialFolder folder) {
  switch (folder) {
    case SpecialFolder::desktop: return CSIDL_DESKTOPDIRECTORY;
    case SpecialFolder::programs: return CSIDL_PROGRAMS;
  }
  return -1;
}

}  // namespace

void shellExec(const std::string& verb, const std::string& file, const std::string& params) {
  // The u16 temporaries live until the end of this full expression, so their pointers stay valid
  // throughout the call; storing one in a variable first would leave it dangling.
  ShellExecuteWEntry()(nullptr, u16(verb).get(), u16(file).get(),
                       params.empty() ? nullptr : u16(params).get(), nullptr, SW_SHOWNORMAL);
}

bool confirmBox(const std::string& caption, const std::string& text) {
  // MessageBoxW returns 0 on failure, which differs from IDYES and so counts as No.
  return MessageBoxWEntry()(nullptr, u16(text).get(), u16(caption).get(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void messageBox(const std::string& caption, const std::string& text) {
  MessageBoxWEntry()(nullptr, u16(text).get(), u16(caption).get(), MB_OK | MB_ICONINFORMATION);
}

std::string folderPath(SpecialFolder folder) {
  wchar_t buf[520] = {};
  SHGetFolderPathWEntry()(nullptr, shellFolderId(folder), nullptr, 0, buf);
  return narrow(std::wstring_view(buf, 520));
}

std::string folderToWrite(SpecialFolder folder) { return folderPath(folder); }
