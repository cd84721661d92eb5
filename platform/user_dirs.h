// The user's Documents folder, where exports are written.
#pragma once

#include <string>
#include <string_view>

// Windows: the home folder joined with "Documents" when that path exists,
// else the home folder. Linux: the folder the desktop's user-dirs
// configuration names for documents ($XDG_CONFIG_HOME/user-dirs.dirs, else
// the XDG_DOCUMENTS_DIR variable) when it exists, else $HOME/Documents when
// it exists, else the home folder. Empty only when no home folder is known.
std::string documentsDir();

// The folder that a user-dirs.dirs text assigns to XDG_<key>_DIR, read the
// way the desktop reads that file: the last assignment counts; a value is
// a double-quoted absolute path or "$HOME" followed by a path, with
// backslash escapes; any other line is ignored. Empty when none is given.
std::string userDirFromConfig(std::string_view config, std::string_view key, std::string_view home);
