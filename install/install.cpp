#include "install/install.h"

#include <nlohmann/json.hpp>

#include "core/app_info.h"
#include "core/embedded.h"
#include "core/locations.h"
#include "desktop/launch_file.h"
#include "desktop/shell.h"
#include "desktop/shortcut.h"
#include "index/index_file.h"
#include "platform/env.h"
#include "platform/file_ops.h"
#include "platform/folder_removal.h"
#include "platform/fs.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "platform/process.h"

#ifndef SK_VENDOR_SITE_DEFAULT
#error "SK_VENDOR_SITE_DEFAULT must be set by the build"
#endif

namespace {

constexpr char kShortcutName[] = "Seekwell";
constexpr char kUninstallShortcutName[] = "Uninstall Seekwell";
constexpr char kUninstallDescription[] = "Remove Seekwell from this PC";
// Windows groups windows under this id once a pinned one has run; the
// program never writes the key, the shell does.
constexpr char kAppUserModelKey[] = "Software\\Classes\\AppUserModelId\\Tarnwick.Seekwell";
constexpr const char* kWindowProfiles[] = {"window", "window-setup"};

bool boolField(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

// `name` in one of the user's special folders; empty when the system does
// not know that folder, so that nothing is written or deleted relative to
// the working folder.
std::string inFolder(SpecialFolder folder, std::string_view name) {
  const std::string base = folderPath(folder);
  return base.empty() ? "" : joinPath({base, name});
}

std::string desktopShortcut() { return inFolder(SpecialFolder::desktop, shortcutFileName(kShortcutName)); }

std::string programShortcutPath(const std::string& folder) {
  return joinPath({folder, shortcutFileName(kShortcutName)});
}

std::string uninstallShortcutPath(const std::string& folder) {
  return joinPath({folder, shortcutFileName(kUninstallShortcutName)});
}

std::string startMenuFolder() { return inFolder(SpecialFolder::programs, appName); }

ShortcutSpec programShortcut(const std::string& linkPath, const std::string& exe) {
  return {linkPath,
          exe,
          "",
          parentPath(exe),
          shortcutIconFor(exe),
          "Find any file on your PC - " + vendorDomain()};
}

ShortcutSpec uninstallShortcut(const std::string& linkPath, const std::string& exe) {
  return {linkPath, exe, "--uninstall", parentPath(exe), shortcutIconFor(exe), kUninstallDescription};
}

void removeDesktopShortcut() {
  if (const std::string link = desktopShortcut(); !link.empty()) removeFile(link);
}

void removeStartMenuFolder() {
  if (const std::string folder = startMenuFolder(); !folder.empty()) removeTree(folder);
}

FileStatus placeDesktopShortcut(const std::string& exe) {
  const std::string desktop = folderToWrite(SpecialFolder::desktop);
  if (desktop.empty()) return FileStatus::failure("the Desktop folder is unknown");
  return createShortcut(programShortcut(joinPath({desktop, shortcutFileName(kShortcutName)}), exe));
}

// Placed before any step that may fail: on Linux, which has no registry,
// the menu's uninstall entry is the only way back out. A failure is
// ignored, as it always was for this shortcut.
void placeUninstallShortcut(const std::string& exe) {
  const std::string folder = startMenuFolder();
  if (folder.empty()) return;
  createDirectories(folder);
  createShortcut(uninstallShortcut(uninstallShortcutPath(folder), exe));
}

FileStatus placeStartMenuShortcut(const std::string& exe) {
  const std::string folder = startMenuFolder();
  if (folder.empty()) return FileStatus::failure("the Start menu folder is unknown");
  createDirectories(folder);
  return createShortcut(programShortcut(programShortcutPath(folder), exe));
}

// Puts the program's bytes in place of the installed executable.
FileStatus placeProgram(std::string_view bytes, const std::string& exe) {
  const std::string temp = exe + ".new";
  if (FileStatus status = writeFileReplacing(temp, bytes, true); !status.ok()) {
    removeFile(temp);
    return FileStatus::failure("could not copy the program: " + status.error);
  }
  if (!renameReplacing(temp, exe).ok()) {
    removeFile(temp);
    return FileStatus::failure("Seekwell is open right now. Please close it, then click Install again");
  }
  return FileStatus::success();
}

}  // namespace

InstallOptions parseInstallOptions(std::string_view body) {
  const nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
  if (!value.is_object()) return {};
  return {boolField(value, "desktop"), boolField(value, "startMenu")};
}

FileStatus doInstall(const InstallOptions& options) {
  // Checked before anything is written: an unknown folder would make the
  // install folder relative to the working folder.
  const std::string folder = installDir();
  if (localAppDataDir().empty())
    return FileStatus::failure("could not create " + folder +
                               ": the local application data folder is unknown");
  const std::optional<std::string> program = executablePath();
  if (!program) return FileStatus::failure("cannot tell where the running program is");
  return installFrom(*program, options);
}

FileStatus installFrom(const std::string& program, const InstallOptions& options) {
  const std::string folder = installDir();
  if (!createDirectories(folder))
    return FileStatus::failure("could not create " + folder + ": " + lastErrorReason());
  std::string bytes;
  if (FileStatus status = readWholeFile(program, bytes); !status.ok()) return status;
  const std::string exe = installedExe();
  if (FileStatus status = placeProgram(bytes, exe); !status.ok()) return status;
  // The command line's console companion goes with the program it came with.
  const std::string companion = joinPath({parentPath(program), kConsoleFileName});
  if (pathExists(companion)) {
    std::string companionBytes;
    if (FileStatus status = readWholeFile(companion, companionBytes); !status.ok()) return status;
    if (FileStatus status = placeProgram(companionBytes, joinPath({folder, kConsoleFileName})); !status.ok())
      return status;
  }

  if (const EmbeddedFile* logo = findEmbedded("logo.png"))
    writeFileReplacing(joinPath({folder, "logo.png"}), logo->data, false);

  // The ways to uninstall come first, so that a shortcut step that fails
  // still leaves a program that can be removed; a failed registration is
  // reported once the shortcuts are done, as before.
  const FileStatus registered = regSet(kUninstallKey, uninstallValues(exe, folder, bytes.size()));
  if (options.startMenu) placeUninstallShortcut(exe);

  if (options.desktop) {
    if (FileStatus status = placeDesktopShortcut(exe); !status.ok())
      return FileStatus::failure("the program was installed, but the Desktop shortcut failed: " +
                                 status.error);
  } else {
    removeDesktopShortcut();
  }

  if (options.startMenu) {
    if (FileStatus status = placeStartMenuShortcut(exe); !status.ok())
      return FileStatus::failure("the program was installed, but the Start menu shortcut failed: " +
                                 status.error);
  } else {
    removeStartMenuFolder();
  }

  return registered;
}

void launchInstalled() { startProcess(installedExe(), {}, installDir()); }

void runUninstall() {
  if (!confirmBox(appName,
                  "Remove Tarnwick Seekwell from this PC?\n\nPlease close Seekwell first if it is open."))
    return;
  removeDesktopShortcut();
  removeStartMenuFolder();
  regDelete(kUninstallKey);
  regDelete(kAppUserModelKey);
  // Nothing is removed from a configuration folder that is not the user's.
  std::vector<std::string> kept;
  for (const char* profile : kWindowProfiles) kept.push_back(configPath(profile));
  // The quick index holds the names of the user's files (and its content
  // part what their text is made of); the places it
  // covers stay, like the news state. A program that ended without
  // cleaning up may have left its socket, and launch files that hold the
  // token of a server long gone.
  kept.push_back(indexFilePath());
  kept.push_back(contentIndexFilePath());
  kept.push_back(indexSocketPath());
  kept.push_back(launchFolder());
  for (const std::string& path : kept)
    if (!path.empty()) removeTree(path);
  if (!localAppDataDir().empty()) removeFolderLater(installDir());
  messageBox(appName,
             "Seekwell has been removed from this PC.\n\nThank you for using it! \u2014 " + vendorDomain());
}

RegValues uninstallValues(const std::string& exe, const std::string& folder, std::uint64_t programBytes) {
  return {
      {"DisplayName", std::string(appName)},
      {"DisplayVersion", std::string(appVersion)},
      {"Publisher", vendorDomain()},
      {"DisplayIcon", exe + ",0"},
      {"InstallLocation", folder},
      {"UninstallString", "\"" + exe + "\" --uninstall"},
      {"URLInfoAbout", productPage()},
      {"NoModify", std::uint32_t{1}},
      {"NoRepair", std::uint32_t{1}},
      {"EstimatedSize", static_cast<std::uint32_t>(programBytes / 1024)},
  };
}

std::string vendorSite() { return SK_VENDOR_SITE_DEFAULT; }

std::string vendorDomain() { return domainOf(vendorSite()); }

std::string productPage() { return vendorSite() + "/seekwell/"; }

std::string domainOf(std::string_view site) {
  if (const size_t scheme = site.find("://"); scheme != std::string_view::npos)
    site.remove_prefix(scheme + 3);
  site = site.substr(0, site.find_first_of("/?#:"));
  if (site.starts_with("www.")) site.remove_prefix(4);
  return std::string(site);
}
