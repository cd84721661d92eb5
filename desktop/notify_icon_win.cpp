/*
 * Fills the shell's structure for a notification-area icon with a balloon, using one icon for
 * both.
 */
#include "desktop/notify_icon_win.h"

#include <iterator>

#include "core/app_info.h"
#include "platform/utf.h"

notifyIconData makeNotifyIconData(void* window, void* icon, const std::string& title,
                                  const std::string& text) {
  notifyIconData data{};
  data.CbSize = sizeof data;
  data.HWnd = window;
  // Window and id together identify the icon, so later calls must repeat both.
  data.UID = 1;
  // The shell heeds only the fields whose flags are set here.
  data.UFlags = kNotifyMessage | kNotifyIcon | kNotifyTip | kNotifyInfo;
  data.UCallbackMessage = kNotifyCallbackMessage;
  data.HIcon = icon;
  copyU16(data.SzTip, std::size(data.SzTip), appName);
  copyU16(data.SzInfo, std::size(data.SzInfo), text);
  copyU16(data.SzInfoTitle, std::size(data.SzInfoTitle), title);
  data.DwInfoFlags = kNotifyUserIcon | kNotifyLargeIcon;
  data.HBalloonIcon = icon;
  return data;
}
