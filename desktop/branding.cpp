/*
 * Recognises app windows by class and title and keeps the program's icons on them. Each pass lists
 * the windows afresh, brands those not yet in handled_ and only resends icons to the others.
 */
#include "desktop/branding.h"

namespace {

constexpr std::string_view kAppWindowClass = "Chrome_WidgetWin_1";
constexpr std::string_view kMainTitle = "Seekwell \u2014 Tarnwick";
constexpr std::string_view kSearchTitleEnd = " \u2014 Seekwell";
constexpr std::string_view kSetupTitle = "Seekwell Setup";

constexpr int kSmallIconPixels = 16;
constexpr int kLargeIconPixels = 48;

}  // namespace

bool isAppWindowClass(std::string_view className) { return className == kAppWindowClass; }

bool isAppWindowTitle(std::string_view title) {
  return title == kMainTitle || title.ends_with(kSearchTitleEnd) || title == kSetupTitle;
}

void WindowBrander::pass() {
  for (const WindowId window : appWindows()) {
    // insert reports true only for a handle new to the set, so one call both tests and records it.
    if (handled_.insert(window).second) {
      brand(window);
    } else if (largeIcon_ != 0) {
      system_.sendIcon(window, false, smallIcon_);
      system_.sendIcon(window, true, largeIcon_);
    }
  }
}

std::vector<WindowId> WindowBrander::appWindows() {
  std::vector<WindowId> found;
  for (const WindowId window : system_.topLevelWindows()) {
    // A hidden window is left out and so not recorded; it can still be branded once it shows.
    if (system_.isVisible(window) && isAppWindowClass(system_.className(window)) &&
        isAppWindowTitle(system_.title(window)))
      found.push_back(window);
  }
  return found;
}

void WindowBrander::brand(WindowId window) {
  system_.setTaskbarProperties(window, relaunchExe_());
  loadIcons();
  if (smallIcon_ != 0) system_.sendIcon(window, false, smallIcon_);
  if (largeIcon_ != 0) system_.sendIcon(window, true, largeIcon_);
}

void WindowBrander::loadIcons() {
  // The large icon alone marks loading as done; while it is zero, the next new window tries both
  // again.
  if (largeIcon_ != 0) return;
  smallIcon_ = system_.loadAppIcon(kSmallIconPixels);
  largeIcon_ = system_.loadAppIcon(kLargeIconPixels);
}

std::chrono::milliseconds brandingPause(std::chrono::steady_clock::duration sinceStart) {
  using namespace std::chrono_literals;
  return sinceStart < 30s ? 400ms : 3000ms;
}
