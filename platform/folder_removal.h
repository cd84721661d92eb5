// Deleting a folder after this process has ended, for an uninstaller that
// runs from inside the folder it removes.
#pragma once

#include <string>

// Starts a hidden helper process that waits three seconds and then deletes
// `dir` with everything in it, quietly; it is not waited for, and what is
// still in use by then stays. Windows: cmd.exe from the search path
// (timeout, then rmdir /s /q). Linux: sh from PATH (sleep, then rm -rf),
// with the path passed as an argument, never as part of the script.
void removeFolderLater(const std::string& dir);
