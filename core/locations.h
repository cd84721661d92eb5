// The per-user places the program keeps things in, and the decision every
// start begins with: setup page or main interface. Nothing is cached; each
// call reads the environment and the file system afresh, from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// <local application data>\Programs\Tarnwick Seekwell. Relative when the
// local application-data folder is unknown.
std::string installDir();

// The program's file names: the window program, and its console companion
// for the command line's search (Windows).
inline constexpr const char* kProgramFileName = "Seekwell.exe";
inline constexpr const char* kConsoleFileName = "Seekwell.com";

// installDir() joined with kProgramFileName.
std::string installedExe();

// Whether anything exists at installedExe(); false on any error.
bool isInstalled();

// True when this start shows the setup page: no exact "--portable" among
// `args` (the arguments after the program's path) and the running
// executable's folder, links resolved, is not the install folder (compared
// with simple case folding). False when the executable path is unknown.
bool isSetupMode(const std::vector<std::string>& args);

// The same decision from given facts, so that it can be checked anywhere.
bool isSetupModeFor(const std::vector<std::string>& args, const std::optional<std::string>& exePath,
                    const std::string& installFolder);

// The per-user configuration folder, <roaming application data>\TarnwickSeekwell,
// made with its parents and made the user's alone before anything in it is
// read (see makeUserOnlyFolder). `error` says why it may not be used: no
// roaming application-data folder is known, it is another user's, it is not
// a real folder, or it cannot be created or closed to others.
struct ConfigFolder {
  std::string path;   // where it is, for messages; empty when no place is known
  std::string error;  // empty when it may be used

  bool ok() const { return error.empty(); }
};
ConfigFolder configFolder();

// The entry `name` in the configuration folder; empty when the folder may
// not be used, so that nothing is read from or kept in it.
std::string configPath(std::string_view name);
