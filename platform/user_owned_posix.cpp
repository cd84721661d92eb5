/*
 * Matches owners against the effective user id; a dangling link fails because stat does.
 */
#include "platform/user_owned.h"

#include <sys/stat.h>
#include <unistd.h>

bool isUserOwned(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || st.st_uid != geteuid()) return false;
  return !S_ISLNK(st.st_mode) || (stat(path.c_str(), &st) == 0 && st.st_uid == geteuid());
}
