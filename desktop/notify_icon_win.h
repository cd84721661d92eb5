// The record a tray notice hands to Shell_NotifyIconW: NOTIFYICONDATAW in
// its full current form, laid out field by field at the offsets Windows
// fixes for 64-bit processes. Windows only; free of OS headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "desktop/com_win.h"

struct notifyIconData {
  std::uint32_t CbSize;
  void* HWnd;
  std::uint32_t UID;
  std::uint32_t UFlags;
  std::uint32_t UCallbackMessage;
  void* HIcon;
  char16_t SzTip[128];
  std::uint32_t DwState;
  std::uint32_t DwStateMask;
  char16_t SzInfo[256];
  std::uint32_t UVersion;  // also the balloon time-out, which Windows ignores
  char16_t SzInfoTitle[64];
  std::uint32_t DwInfoFlags;
  guid GuidItem;
  void* HBalloonIcon;
};
static_assert(sizeof(notifyIconData) == 976, "the size Windows expects in CbSize");

inline constexpr std::uint32_t kNotifyMessage = 0x1;
inline constexpr std::uint32_t kNotifyIcon = 0x2;
inline constexpr std::uint32_t kNotifyTip = 0x4;
inline constexpr std::uint32_t kNotifyInfo = 0x10;
inline constexpr std::uint32_t kNotifyUserIcon = 0x4;
inline constexpr std::uint32_t kNotifyLargeIcon = 0x20;
inline constexpr std::uint32_t kNotifyCallbackMessage = 0x8001;  // WM_APP + 1

// The record for one notice: icon 1 of `window` with `icon` in the tray and
// in the balloon, the program's name as tip, the text and title cut to fit
// their fields (always NUL-terminated), everything else zero.
notifyIconData makeNotifyIconData(void* window, void* icon, const std::string& title,
                                  const std::string& text);
