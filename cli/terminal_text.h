// Names shown on a terminal. A file's name may hold any byte but "/" and
// NUL; written raw, its control characters would be taken by the terminal
// as commands (ESC starts one that can move the cursor, retitle the window
// or rewrite what was printed) and a line break would make one name look
// like two.
#pragma once

#include <string>
#include <string_view>

// Appends text with each character a terminal would not show as itself
// written "?": a C0 control (U+0000..U+001F, tab and line break included),
// DEL, a C1 control (U+0080..U+009F) and each byte that is not part of
// valid UTF-8 (isValidUtf8), which a terminal of another encoding may take
// for a C1 control. What `ls` and `find` print on a terminal; the exact
// names are for pipes and files (and --print0, --json).
void appendTerminalText(std::string& out, std::string_view text);
