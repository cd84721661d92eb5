// Questions about one folder that a listing does not answer: whether a path
// names a folder once links are followed, and why a folder cannot be listed.
#pragma once

#include <string>

// True when the path, with every link followed, is a folder. False on any
// error (missing, access denied, a link to nothing).
bool isFolder(const std::string& path);

// The system's words for why the folder cannot be listed, naming the
// operation and the path ("open /x: No such file or directory"). Asks the
// system again, so call it right after a listing failed; a folder that
// opens this time (one that is never listed, such as a kernel interface on
// Linux) gets a fixed reason.
std::string folderListError(const std::string& path);
