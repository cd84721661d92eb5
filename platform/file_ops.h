// Whole-file copies and the removal of folder trees, as the installer needs
// them: each failure in the system's own words.
#pragma once

#include <string>
#include <string_view>

#include "platform/new_file.h"

// Reads the whole regular file into `bytes`. On failure `bytes` is
// unspecified.
FileStatus readWholeFile(const std::string& path, std::string& bytes);

// readWholeFile for a file that the current user owns (see isUserOwned):
// one that another user put there is refused unread.
FileStatus readOwnFile(const std::string& path, std::string& bytes);

// Writes `bytes` as a new file at `path`, first removing any file of that
// name. `executable` lets it be run as a program (Linux: execute
// permission wherever read permission is given; Windows: nothing, the name
// decides). A failed write leaves the partial file for the caller to
// remove.
FileStatus writeFileReplacing(const std::string& path, std::string_view bytes, bool executable);

// Renames `from` to `to`, replacing a file at `to`. Fails on Windows while
// `to` is a running program or otherwise open without delete sharing.
FileStatus renameReplacing(const std::string& from, const std::string& to);

// Deletes the file or folder at `path` with everything inside it; links are
// removed, never followed. Failures, a missing path included, are ignored:
// whatever could be deleted is gone.
void removeTree(const std::string& path);

// Grants execute permission wherever read permission is given (Linux);
// nothing on Windows.
FileStatus allowRunning(const std::string& path);
