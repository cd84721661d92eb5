// The per-user places the program keeps things in, and the decision every
// start begins with: setup page or main interface. Nothing is cached; each
// call reads the environment and the file system afresh, from any thread.
#pragma once

#include <optional>
#include <string>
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

// <roaming application data>\TarnwickSeekwell (or inside the temporary
// folder when that is unknown), created with its parents if missing. A
// failure to create it is ignored; the path is returned regardless.
std::string configDir();
