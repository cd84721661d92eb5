/*
 * Finds the documents folder by trying sources in order: the desktop's configuration file, an
 * environment variable, a folder under home, then home itself.
 */
#include "platform/user_dirs.h"

#include <fstream>
#include <sstream>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/paths.h"

namespace {

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened yields empty text, which then names no folder.
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string documentsDir() {
  const std::string home = homeDir();
  std::string configDir = getEnv("XDG_CONFIG_HOME");
  if (configDir.empty() && !getEnv("HOME").empty()) configDir = joinPath({getEnv("HOME"), ".config"});
  std::string configured;
  if (!configDir.empty()) {
    configured =
        userDirFromConfig(readText(joinPath({configDir, "user-dirs.dirs"})), "DOCUMENTS", getEnv("HOME"));
  }
  if (configured.empty()) configured = getEnv("XDG_DOCUMENTS_DIR");
  // A configured folder that does not exist falls through to the home folder's Documents.
  if (configured.starts_with('/') && pathExists(configured)) return cleanPath(configured);
  const std::string documents = joinPath({home, "Documents"});
  return pathExists(documents) ? documents : home;
}
