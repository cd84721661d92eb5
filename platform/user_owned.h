// Telling the current user's own files from other users': what another
// user managed to put in the configuration folder is not believed.
#pragma once

#include <string>

// True when the entry at `path` belongs to the current user: the entry
// itself and, for a link, what it leads to (Linux). False on any error.
bool isUserOwned(const std::string& path);
