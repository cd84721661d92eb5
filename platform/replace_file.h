// Replacing the whole content of a small file kept for the user, so that
// a reader, a crash or a full disk finds either the old content or the
// new, never a mix: the bytes go to a fresh file beside it first, which
// then takes the file's place.
#pragma once

#include <string>
#include <string_view>

#include "platform/new_file.h"

// Writes `bytes` as the new content of `path`, creating the file when
// missing. On Linux the file is readable and writable by its owner only
// (0600), from the moment it exists. On failure the previous content is
// untouched and no stray file is left; the system's words say what failed.
// A relative or empty path fails.
// Concurrent calls for one path each leave one whole content.
FileStatus replaceFileContent(const std::string& path, std::string_view bytes);
