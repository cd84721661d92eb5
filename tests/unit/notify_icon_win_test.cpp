// The tray notice's record against the layout Windows fixes, run under Wine.
#include "desktop/notify_icon_win.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "desktop/winapi_win.h"

namespace {

// The record is handed to Windows as raw memory, so each field must sit at the exact offset the
// system expects. These are the 64-bit offsets: the 8-byte handle hWnd starts at 8, leaving four
// bytes of padding after cbSize.
TEST(NotifyIconData, MatchesTheWindowsRecordFieldByField) {
  EXPECT_EQ(sizeof(notifyIconData), 976u);
  EXPECT_EQ(sizeof(NOTIFYICONDATAW), 976u);
  const struct {
    const char* field;
    size_t ours;
    size_t windows;
    size_t expected;
  } rows[] = {
      {"cbSize", offsetof(notifyIconData, CbSize), offsetof(NOTIFYICONDATAW, cbSize), 0},
      {"hWnd", offsetof(notifyIconData, HWnd), offsetof(NOTIFYICONDATAW, hWnd), 8},
      {"uID", offsetof(notifyIconData, UID), offsetof(NOTIFYICONDATAW, uID), 16},
      {"uFlags", offsetof(notifyIconData, UFlags), offsetof(NOTIFYICONDATAW, uFlags), 20},
      {"uCallbackMessage", offsetof(notifyIconData, UCallbackMessage),
       offsetof(NOTIFYICONDATAW, uCallbackMessage), 24},
      {"hIcon", offsetof(notifyIconData, HIcon), offsetof(NOTIFYICONDATAW, hIcon), 32},
      {"szTip", offsetof(notifyIconData, SzTip), offsetof(NOTIFYICONDATAW, szTip), 40},
      {"dwState", offsetof(notifyIconData, DwState), offsetof(NOTIFYICONDATAW, dwState), 296},
      {"dwStateMask", offsetof(notifyIconData, DwStateMask), offsetof(NOTIFYICONDATAW, dwStateMask), 300},
      {"szInfo", offsetof(notifyIconData, SzInfo), offsetof(NOTIFYICONDATAW, szInfo), 304},
      {"uVersion", offsetof(notifyIconData, UVersion), offsetof(NOTIFYICONDATAW, uVersion), 816},
      {"szInfoTitle", offsetof(notifyIconData, SzInfoTitle), offsetof(NOTIFYICONDATAW, szInfoTitle), 820},
      {"dwInfoFlags", offsetof(notifyIconData, DwInfoFlags), offsetof(NOTIFYICONDATAW, dwInfoFlags), 948},
      {"guidItem", offsetof(notifyIconData, GuidItem), offsetof(NOTIFYICONDATAW, guidItem), 952},
      {"hBalloonIcon", offsetof(notifyIconData, HBalloonIcon), offsetof(NOTIFYICONDATAW, hBalloonIcon), 968},
  };
  // Both records are held against the written number, not just each other, so a failure shows
  // which of the two has moved.
  for (const auto& row : rows) {
    EXPECT_EQ(row.ours, row.expected) << row.field;
    EXPECT_EQ(row.windows, row.expected) << row.field;
  }
}

TEST(NotifyIconData, CarriesTheNoticeWithTextsCutToTheirFields) {
  // The two locals only lend their addresses, giving distinct handles to recognise in the record.
  int window = 0;
  int icon = 0;
  // A pair of UTF-16 units at the cut is split, and the field still ends
  // with its NUL.
  const std::string title = std::string(62, 't') + "\xF0\x9F\x98\x80" + "tail";
  // Longer than SzInfo, which has room for 255 units and the NUL.
  const std::string text = std::string(300, 'x');
  const notifyIconData data = makeNotifyIconData(&window, &icon, title, text);

  EXPECT_EQ(data.CbSize, 976u);
  EXPECT_EQ(data.HWnd, &window);
  EXPECT_EQ(data.UID, 1u);
  EXPECT_EQ(data.UFlags, 0x17u);
  EXPECT_EQ(data.UCallbackMessage, 0x8001u);
  EXPECT_EQ(data.HIcon, &icon);
  EXPECT_EQ(data.HBalloonIcon, &icon);
  EXPECT_EQ(data.DwInfoFlags, 0x24u);
  // Joined with OR, the three fields are zero only if each of them is.
  EXPECT_EQ(data.DwState | data.DwStateMask | data.UVersion, 0u);
  const guid zero{};
  EXPECT_EQ(std::memcmp(&data.GuidItem, &zero, sizeof zero), 0);

  EXPECT_EQ(std::u16string(data.SzTip), u"Tarnwick Seekwell");
  // Of 300 units 255 remain, and the NUL takes index 255, the last of the field.
  EXPECT_EQ(std::u16string(data.SzInfo), std::u16string(255, u'x'));
  EXPECT_EQ(data.SzInfo[255], 0);
  // The title field holds 64 units: 62 letters, the first half of the pair at index 62 and the NUL
  // at 63. The second half and the tail are dropped.
  EXPECT_EQ(std::u16string(data.SzInfoTitle), std::u16string(62, u't') + u"\xD83D");
  EXPECT_EQ(data.SzInfoTitle[63], 0);
}

// Text comes in as UTF-8 and is stored as UTF-16, so the two bytes of é become one unit. Null
// handles do not keep the texts from being filled in.
TEST(NotifyIconData, ShortTextsArriveWhole) {
  const notifyIconData data = makeNotifyIconData(nullptr, nullptr, "Seekwell 1.4 is available", "Café");
  EXPECT_EQ(std::u16string(data.SzInfoTitle), u"Seekwell 1.4 is available");
  EXPECT_EQ(std::u16string(data.SzInfo), u"Caf\u00e9");
}

}  // namespace
