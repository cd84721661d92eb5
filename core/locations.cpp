/*
 * Works out where the program and its settings live and whether a start is a setup. isSetupMode
 * gathers the facts, and isSetupModeFor decides from them alone. configPath goes through
 * configFolder on every call, so the folder has been made and checked before a path inside it is
 * handed out.
 */
#include "core/locations.h"

#include <algorithm>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/new_file.h"
#include "platform/paths.h"
#include "platform/unicode.h"

std::string installDir() { return joinPath({localAppDataDir(), "Programs", "Tarnwick Seekwell"}); }

std::string installedExe() { return joinPath({installDir(), kProgramFileName}); }

bool isInstalled() { return pathExists(installedExe()); }

bool isSetupModeFor(const std::vector<std::string>& args, const std::optional<std::string>& exePath,
                    const std::string& installFolder) {
  if (std::find(args.begin(), args.end(), "--portable") != args.end()) return false;
  if (!exePath) return false;
  return !equalFold(parentPath(*exePath), cleanPath(installFolder));
}

bool isSetupMode(const std::vector<std::string>& args) {
  std::optional<std::string> exe = executablePath();
  if (exe) {
    // When the links cannot be resolved, the path as reported is compared instead.
    if (std::optional<std::string> resolved = resolveLinks(*exe)) exe = std::move(resolved);
  }
  return isSetupModeFor(args, exe, installDir());
}

ConfigFolder configFolder() {
  const std::string base = roamingAppDataDir();
  // Joined to an empty base, the folder would be relative to the current directory.
  if (base.empty()) return {"", "no folder for the user's settings is known"};
  const std::string dir = joinPath({base, "TarnwickSeekwell"});
  // Other programs share the base, so it is only created; just the program's own folder is closed
  // to others.
  createDirectories(base);
  const FileStatus status = makeUserOnlyFolder(dir);
  if (!status.ok()) return {dir, "the configuration folder cannot be used: " + status.error};
  return {dir, ""};
}

std::string configPath(std::string_view name) {
  const ConfigFolder folder = configFolder();
  return folder.ok() ? joinPath({folder.path, name}) : "";
}
