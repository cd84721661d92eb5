/*
 * Leaves the delayed delete to a shell.
 */
#include "platform/folder_removal.h"

#include "platform/process.h"

void removeFolderLater(const std::string& dir) {
  const std::string sh = findOnPath("sh");
  // The second "sh" fills $0, making dir $1.
  if (!sh.empty()) startProcess(sh, {"-c", "sleep 3; exec rm -rf -- \"$1\"", "sh", dir});
}
