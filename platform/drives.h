// The roots a search can start from when the user picks no folder: every
// ready drive on Windows, the file system's root on Linux.
#pragma once

#include <string>
#include <vector>

// Windows: "A:\" to "Z:\" in letter order, each only when the system can
// report the status of that root, so a drive without media or an
// unreachable network drive is left out; never shows a "no disk" box.
// Linux: "/". Safe on any thread.
std::vector<std::string> listDrives();
