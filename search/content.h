// Content search: whether a file's bytes, lower-cased chunk by chunk,
// contain a text. Memory stays bounded whatever the file's size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Files listed as larger than this are never opened by fileContains.
inline constexpr std::int64_t kMaxContentSearchSize = 200 * 1024 * 1024;

// True when the file at path contains needle once its bytes are read as
// UTF-8 and lower-cased per code point (invalid bytes become U+FFFD), in
// reads of 256 KiB each lower-cased by itself; a match may straddle two
// reads. needle must already be lower-cased the same way. False, without
// opening the file, for an empty needle or a listed size above
// kMaxContentSearchSize; false too when the file cannot be opened or read
// (a match found before a read error stands). On Linux only regular files
// are opened. Reading stops at the first match. Safe on any number of
// threads at once; each thread keeps its buffers for its next call.
bool fileContains(const std::string& path, std::string_view needle, std::int64_t size);
