// The per-user install of the running program, the start of the installed
// copy, and the interactive uninstall.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "desktop/registry.h"
#include "platform/new_file.h"

// What the user chose on the setup page.
struct InstallOptions {
  bool desktop = false;    // create the Desktop shortcut, else delete it
  bool startMenu = false;  // create the Start-menu folder, else delete it
};

// Reads an install request body, {"desktop": bool, "startMenu": bool}. A
// missing or non-boolean field, or a body that is not a JSON object,
// leaves that choice false.
InstallOptions parseInstallOptions(std::string_view body);

// Installs the running executable; see installFrom.
FileStatus doInstall(const InstallOptions& options);

// Copies `program` to the installed executable (through a ".new" file
// beside it that never outlives a failure), and Seekwell.com, the console
// companion, when it lies beside `program`; writes the logo beside it, then
// the ways to uninstall (the registration, and the Start-menu uninstall
// shortcut when that menu is chosen), then creates or deletes the other
// shortcuts as chosen. The first failure ends it with the text the setup
// page shows; a failed registration is reported after the shortcuts. What
// earlier steps did stays, so the program is never left without its
// uninstaller. May run again over an existing installation, replacing
// everything it writes.
FileStatus installFrom(const std::string& program, const InstallOptions& options);

// Starts the installed executable in the install folder, without
// arguments; not waited for, a failure to start is ignored.
void launchInstalled();

// Asks, then removes the shortcuts, the uninstall registration, the app
// windows' browser profiles and (a few seconds after this process has
// ended) the install folder, and says goodbye. Declined: nothing changes.
void runUninstall();

// The uninstall registration's key under HKEY_CURRENT_USER.
inline constexpr char kUninstallKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TarnwickSeekwell";

// The values of the uninstall registration for the installed executable
// `exe` of `programBytes` bytes in `folder`.
RegValues uninstallValues(const std::string& exe, const std::string& folder, std::uint64_t programBytes);

// The vendor's web site (a build setting), its domain (the host without
// "www.") and the product's page there.
std::string vendorSite();
std::string vendorDomain();
std::string productPage();

// The host of a web address without a leading "www."; the text itself
// when it is no address.
std::string domainOf(std::string_view site);
