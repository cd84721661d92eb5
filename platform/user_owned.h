// Telling the current user's own folders and files from other users': the
// configuration folder is kept for its user alone, and what another user
// managed to put in it is not believed.
#pragma once

#include <string>

#include "platform/new_file.h"

// Makes `path` a folder for the current user alone, or says why it may not
// be used. A missing folder is created (its missing parents as
// createDirectories makes them) open to the user only: mode 0700 on Linux;
// on Windows a protected access list granting the user alone full control,
// which what is made inside inherits. An existing folder of the user's that
// others may change is closed to them before the call returns (Linux: any
// group or other write permission, and the folder becomes 0700; Windows: an
// entry of its access list that lets anyone but the user, the system or the
// administrators change it, and the list becomes the user's alone).
// Refused: not a folder, owned by another user (on Linux also one reached
// through a link that another user made), or it cannot be created or closed
// to others.
FileStatus makeUserFolder(const std::string& path);

// True when the entry at `path` belongs to the current user: the entry
// itself and, for a link, what it leads to. False on any error.
bool isUserOwned(const std::string& path);
