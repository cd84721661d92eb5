// Environment, per-user folders and the running executable.
// On Linux the Windows variable names win when set, so a test or a user can
// point the program at other folders the same way on both systems.
#pragma once

#include <optional>
#include <string>

// The value of an environment variable; empty when unset. Names match
// without regard to case on Windows, exactly elsewhere.
std::string getEnv(const std::string& name);

// The user's home folder: USERPROFILE; on Linux else HOME, else the home
// the user database gives the user the process runs as. Empty when none is
// known.
std::string homeDir();

// The user's local application-data folder: LOCALAPPDATA; on Linux else
// XDG_DATA_HOME, else .local/share in the home folder (HOME, else the user
// database's). Empty when none is known.
std::string localAppDataDir();

// The user's roaming application-data folder: AppData; on Windows else the
// shell's own folder for it; on Linux else XDG_CONFIG_HOME, else .config in
// the home folder (HOME, else the user database's). Empty when none is known.
std::string roamingAppDataDir();

// The system's temporary folder for the current user, without a trailing
// separator.
std::string tempDir();

// The process's working folder; empty when it cannot be told (it was removed).
std::string currentFolder();

// Full path of the running executable, when the system can tell it.
std::optional<std::string> executablePath();

// The path with every symbolic link resolved; nullopt when that fails.
std::optional<std::string> resolveLinks(const std::string& path);
