/*
 * Converts the path, reads its owner and matches it against the process token.
 */
#include "platform/user_owned.h"

#include "platform/user_only_win.h"

bool isUserOwned(const std::string& path) {
  const std::wstring native = systemPath(path);
  FileSecurity security;
  return !native.empty() && security.read(native) && isCurrentUser(security.owner());
}
