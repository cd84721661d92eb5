// Shortcuts that start a program: shell links (".lnk") on Windows, desktop
// entries (".desktop") on Linux. On Windows each carries the application's
// AppUserModelID so that the windows it starts group with the branded app
// windows.
#pragma once

#include <string>
#include <string_view>

#include "platform/new_file.h"

struct ShortcutSpec {
  std::string linkPath;   // the shortcut file; its folder must exist
  std::string target;     // the program to start
  std::string arguments;  // command-line text after the program; may be empty
  std::string workingDir;
  std::string iconPath;     // Windows: icon 0 of this file; Linux: an image
  std::string description;  // the comment and tooltip
};

// Writes the shortcut, replacing a file at linkPath. Errors, each exactly:
// "shell link unavailable" (the shell cannot make links), "cannot save
// shortcut" (a link that cannot be saved at all) and "cannot save shortcut
// " followed by linkPath (saving at that path failed, for example because
// its folder does not exist). Windows: the whole call uses COM on the
// calling thread, which must not be in a multi-threaded apartment. Linux:
// the entry's name is the file name without its extension, and the file
// is made executable so that file managers start it.
FileStatus createShortcut(const ShortcutSpec& spec);

// The file name of a shortcut shown as `name`: "<name>.lnk" on Windows,
// "<name>.desktop" on Linux.
std::string shortcutFileName(std::string_view name);

// The icon for shortcuts to the installed program `exe`: the executable
// itself on Windows; on Linux, where an entry needs an image, "logo.png"
// beside it.
std::string shortcutIconFor(const std::string& exe);
