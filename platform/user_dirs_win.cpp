/*
 * Picks the Documents folder under home when it exists, else home itself.
 */
#include "platform/user_dirs.h"

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/paths.h"

std::string documentsDir() {
  const std::string home = homeDir();
  const std::string documents = joinPath({home, "Documents"});
  return pathExists(documents) ? documents : home;
}
