/*
 * Supplies the Win32 calls behind WindowSystem and runs the endless branding loop. The loop sets
 * the process's application id, enters a COM apartment, then lets a WindowBrander work through
 * DesktopWindows, pass after pass, on that one thread.
 */
#include "desktop/branding.h"

#include <thread>

#include "core/app_info.h"
#include "core/locations.h"
#include "desktop/com_win.h"
#include "desktop/winapi_win.h"
#include "platform/env.h"

namespace {

constexpr char kRelaunchDisplayName[] = "Seekwell";
constexpr int kAppIconResource = 1;

HWND asWindow(WindowId window) { return reinterpret_cast<HWND>(window); }

// A class name or title; Windows cuts longer ones to 511 units.
std::string windowText(decltype(&::GetWindowTextW) read, WindowId window) {
  // Zeroed first, so a read that writes nothing gives an empty text, which matches no app window.
  wchar_t buffer[512] = {};
  read(asWindow(window), buffer, 512);
  return narrow(std::wstring_view(buffer, std::wcslen(buffer)));
}

// The list parameter carries the address of the caller's vector, still alive because EnumWindows
// returns only after its last callback.
BOOL CALLBACK collectWindow(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<WindowId>*>(list)->push_back(reinterpret_cast<WindowId>(window));
  // TRUE asks for the next window; FALSE would end the listing here.
  return TRUE;
}

class DesktopWindows final : public WindowSystem {
 public:
  std::vector<WindowId> topLevelWindows() override {
    std::vector<WindowId> windows;
    EnumWindowsEntry()(collectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
  }

  bool isVisible(WindowId window) override { return IsWindowVisibleEntry()(asWindow(window)); }

  std::string className(WindowId window) override { return windowText(GetClassNameWEntry(), window); }

  std::string title(WindowId window) override { return windowText(GetWindowTextWEntry(), window); }

  void setTaskbarProperties(WindowId window, const std::string& exe) override {
    // Releases the store on the early return as well as at the end.
    ComRef store;
    if (SHGetPropertyStoreForWindowEntry()(asWindow(window), reinterpret_cast<const IID&>(kIidPropertyStore),
                                           store.out()) != S_OK ||
        !store.get())
      return;
    propSetString(store.get(), kPkeyAppUserModelId, appUserModelID);
    // The quotes keep a path with spaces together as one command-line word. The icon resource
    // below is a path and an index, not a command, and takes none.
    propSetString(store.get(), kPkeyRelaunchCommand, "\"" + exe + "\"");
    propSetString(store.get(), kPkeyRelaunchIconResource, exe + ",0");
    propSetString(store.get(), kPkeyRelaunchDisplayNameResource, kRelaunchDisplayName);
    comCall(store.get(), comSlot::propertyStoreCommit);
  }

  IconId loadAppIcon(int pixels) override {
    // The null name stands for the running executable's own module, which holds the icon resource.
    return reinterpret_cast<IconId>(LoadImageWEntry()(
        GetModuleHandleWEntry()(nullptr), MAKEINTRESOURCEW(kAppIconResource), IMAGE_ICON, pixels, pixels, 0));
  }

  void sendIcon(WindowId window, bool big, IconId icon) override {
    SendMessageWEntry()(asWindow(window), WM_SETICON, big ? ICON_BIG : ICON_SMALL, static_cast<LPARAM>(icon));
  }
};

// A pinned window relaunches the installed copy even when the setup
// window that was pinned runs from elsewhere.
std::string relaunchExe() {
  // Checked anew for each newly branded window, so an installation made while the loop runs counts
  // for later windows.
  if (isInstalled()) return installedExe();
  return executablePath().value_or("");
}

}  // namespace

void brandWindowsLoop() {
  SetCurrentProcessExplicitAppUserModelIDEntry()(u16(appUserModelID).get());
  // The window property stores are used on this thread only.
  const ComApartment apartment;
  DesktopWindows windows;
  WindowBrander brander(windows, relaunchExe);
  // A steady clock ignores changes to the system time, which could otherwise stretch or cut the
  // quick phase.
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    brander.pass();
    std::this_thread::sleep_for(brandingPause(std::chrono::steady_clock::now() - start));
  }
}
