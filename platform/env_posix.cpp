/*
 * Answers from environment variables and a few system calls, asking afresh each time. The folder
 * lookups go through getEnv, which returns an empty string for an unset variable, so unset and
 * set-but-empty both fall through to the next candidate.
 */
#include "platform/env.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

#include "platform/paths.h"

std::string getEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

namespace {

// The first set variable, else the home-relative default.
std::string firstOf(const char* windowsName, const char* xdgName, const char* homeRelative) {
  std::string value = getEnv(windowsName);
  if (value.empty()) value = getEnv(xdgName);
  // Without HOME the result stays empty; the bare default would name a folder below the working
  // one.
  if (value.empty()) {
    const std::string home = getEnv("HOME");
    if (!home.empty()) value = joinPath({home, homeRelative});
  }
  return value;
}

}  // namespace

std::string homeDir() {
  const std::string profile = getEnv("USERPROFILE");
  return profile.empty() ? getEnv("HOME") : profile;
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
