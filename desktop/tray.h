// Tray notices: a short notice with a title and a text on the desktop, for
// news and update offers and the end of an install. Callers run it on a
// background thread of their own and do not wait for it.
#pragma once

#include <string>

// Windows: a notification-area icon with the program's own icon and a
// balloon, shown for seven seconds and then removed; returns once removed.
// The title reaches Windows as at most 63 UTF-16 units, the text as at
// most 255. Linux: hands the notice to notify-send when it is on PATH and
// returns at once; the notification server decides how it looks.
// Failures are silent, nothing is reported.
void showToast(const std::string& title, const std::string& text);
