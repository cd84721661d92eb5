// Opening a native path on Linux with no limit on its length: a folder
// tree may be deeper than the longest path one system call takes.
#pragma once

#include <string>

// open(2) of the path with `flags` (O_CLOEXEC added). Only an absolute path
// without NUL is opened: anything else fails with EINVAL and is never read
// against the working folder. A path of PATH_MAX bytes or more is opened a
// stretch at a time, each stretch relative to the folder the one before
// reached, so it means exactly what the whole path means. Returns the
// descriptor, or -1 with errno set.
int openPath(const std::string& path, int flags);
