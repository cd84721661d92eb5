// Moving a file or folder to the system's own recycle bin, from which the
// user can put it back: never a plain delete. Windows: the shell's file
// operation, refused for an item the shell would destroy for want of a
// recycle bin (a network share, a drive without one). Linux: `gio trash`
// when that program is on PATH, else the freedesktop trash done here: the
// item moves into the trash of the home ($XDG_DATA_HOME/Trash, else
// ~/.local/share/Trash) when it lies on the home trash's file system, else
// into its own file system's $topdir/.Trash/$uid (a shared folder with the
// sticky bit, not a link) or $topdir/.Trash-$uid; with a
// `info/NAME.trashinfo` that records its path and the time of deletion.
#pragma once

#include <string>
#include <string_view>

#include "platform/local_time.h"
#include "platform/new_file.h"

// Moves `path`, an absolute path naming an existing file or folder, to the
// recycle bin; the reason when it could not (the item is then where it
// was). Blocks until done; safe on several threads at once.
FileStatus moveToTrash(const std::string& path);

// The text of a freedesktop `.trashinfo` file: `Path=` the path given
// (absolute, or relative to the trash's top folder), percent-encoded as
// percentEncodedPath does, and `DeletionDate=` the local time given as
// YYYY-MM-DDThh:mm:ss.
std::string trashInfoText(std::string_view path, const LocalTime& deleted);
