#include "platform/env.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/paths.h"

std::string getEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

namespace {

// The home folder that the user database gives the user this process runs
// as; empty when it has none.
std::string databaseHome() {
  const long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 4096);
  struct passwd entry;
  struct passwd* found = nullptr;
  int error;
  while ((error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  return error == 0 && found && found->pw_dir ? found->pw_dir : "";
}

// $HOME, else the user database's: a process started without HOME (by a
// service manager, cron, sudo -i…) still keeps its things in its own home,
// never in a folder that other users share.
std::string userHome() {
  const std::string home = getEnv("HOME");
  return home.empty() ? databaseHome() : home;
}

// The first set variable, else the home-relative default.
std::string firstOf(const char* windowsName, const char* xdgName, const char* homeRelative) {
  std::string value = getEnv(windowsName);
  if (value.empty()) value = getEnv(xdgName);
  if (value.empty()) {
    const std::string home = userHome();
    if (!home.empty()) value = joinPath({home, homeRelative});
  }
  return value;
}

}  // namespace

std::string homeDir() {
  const std::string profile = getEnv("USERPROFILE");
  return profile.empty() ? userHome() : profile;
}

std::string localAppDataDir() { return firstOf("LOCALAPPDATA", "XDG_DATA_HOME", ".local/share"); }

std::string roamingAppDataDir() { return firstOf("AppData", "XDG_CONFIG_HOME", ".config"); }

std::string tempDir() {
  std::string dir = getEnv("TMPDIR");
  if (dir.empty()) dir = "/tmp";
  return cleanPath(dir);
}

std::string currentFolder() {
  // Given no buffer, getcwd allocates one that fits, which the caller must free.
  char* folder = getcwd(nullptr, 0);
  if (!folder) return {};
  std::string out(folder);
  std::free(folder);
  return out;
}

std::optional<std::string> executablePath() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  // readlink cuts a long target silently, so a full buffer counts as failure.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return std::nullopt;
  return std::string(buf, static_cast<size_t>(n));
}

std::optional<std::string> resolveLinks(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}
