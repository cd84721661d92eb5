#include "desktop/tray.h"

#include <chrono>
#include <thread>

#include "core/app_info.h"
#include "desktop/notify_icon_win.h"
#include "desktop/winapi_win.h"

static_assert(sizeof(notifyIconData) == sizeof(NOTIFYICONDATAW));

namespace {

constexpr auto kShown = std::chrono::seconds(7);

// The notice's hidden window has a class of its own. A system class such as
// "STATIC" is redirected by the manifest to the common controls library,
// which would then be loaded on this thread, taking the loader lock while it
// waits for the desktop; every thread started meanwhile, each new
// connection's among them, would wait with it.
const wchar_t* noticeWindowClass() {
  static const ATOM atom = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcWEntry();
    windowClass.hInstance = GetModuleHandleWEntry()(nullptr);
    windowClass.lpszClassName = L"SeekwellNotice";
    return RegisterClassExWEntry()(&windowClass);
  }();
  return atom == 0 ? nullptr : MAKEINTATOM(atom);
}

}  // namespace

// The hidden window belongs to the thread that creates it, so the whole
// notice, from creating it to destroying it, stays on the calling thread.
void showToast(const std::string& title, const std::string& text) {
  const wchar_t* windowClass = noticeWindowClass();
  if (!windowClass) return;
  HWND window = CreateWindowExWEntry()(0, windowClass, u16(appName).get(), 0, 0, 0, 0, 0, nullptr, nullptr,
                                       GetModuleHandleWEntry()(nullptr), nullptr);
  if (!window) return;
  // Loaded once and never released, so notices never pile up icon handles.
  static const HANDLE icon =
      LoadImageWEntry()(GetModuleHandleWEntry()(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0);
  notifyIconData data = makeNotifyIconData(window, icon, title, text);
  auto* record = reinterpret_cast<NOTIFYICONDATAW*>(&data);
  if (Shell_NotifyIconWEntry()(NIM_ADD, record)) {
    std::this_thread::sleep_for(kShown);
    Shell_NotifyIconWEntry()(NIM_DELETE, record);
  }
  DestroyWindowEntry()(window);
}
