// Gives the browser's app windows the program's own identity on the
// taskbar: its AppUserModelID, how to relaunch it when pinned, and its
// icons, put back again and again for the life of the process. The rules
// live here; the window calls sit behind WindowSystem.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

using WindowId = std::uintptr_t;
using IconId = std::uintptr_t;  // zero: no icon

// The window class of the browser's app windows, compared exactly.
bool isAppWindowClass(std::string_view className);

// The titles the two pages give themselves: "Seekwell — Tarnwick", any
// title ending in " — Seekwell" (a search shown in the main page), and
// "Seekwell Setup"; exact and case-sensitive.
bool isAppWindowTitle(std::string_view title);

// The window calls the branding makes.
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // Every top-level window, in the order the system reports them.
  virtual std::vector<WindowId> topLevelWindows() = 0;
  virtual bool isVisible(WindowId window) = 0;
  virtual std::string className(WindowId window) = 0;
  virtual std::string title(WindowId window) = 0;
  // The AppUserModelID and the relaunch command, icon and name for a
  // pinned window, all naming `exe`; silently nothing when the window's
  // property store is unavailable.
  virtual void setTaskbarProperties(WindowId window, const std::string& exe) = 0;
  // The application's icon at pixels × pixels, or zero when it fails.
  virtual IconId loadAppIcon(int pixels) = 0;
  virtual void sendIcon(WindowId window, bool big, IconId icon) = 0;
};

// The branding state of one process; one thread only.
class WindowBrander {
 public:
  // `relaunchExe` names the program a pinned window starts; asked once per
  // newly branded window.
  WindowBrander(WindowSystem& system, std::function<std::string()> relaunchExe)
      : system_(system), relaunchExe_(std::move(relaunchExe)) {}

  // One pass: every visible app window not branded before gets the
  // taskbar properties and the icons and is remembered for good (a handle
  // the system reuses later is not branded again); every one branded before
  // gets the icons again, since the browser replaces them.
  void pass();

 private:
  std::vector<WindowId> appWindows();
  void brand(WindowId window);
  // Loads both icons unless the large one is already there.
  void loadIcons();

  WindowSystem& system_;
  std::function<std::string()> relaunchExe_;
  std::unordered_set<WindowId> handled_;
  IconId smallIcon_ = 0;
  IconId largeIcon_ = 0;
};

// How long to wait after a pass: 400 ms during the first 30 s of the loop,
// when the app window appears, then 3 s.
std::chrono::milliseconds brandingPause(std::chrono::steady_clock::duration sinceStart);

// Sets the process's AppUserModelID and brands the app windows in passes
// paced by brandingPause, for ever; the program it relaunches is the
// installed copy when there is one, else this executable. Run on the
// window thread once the window has been started. Linux: the desktop takes
// the window's identity from the browser, so it returns at once.
void brandWindowsLoop();
