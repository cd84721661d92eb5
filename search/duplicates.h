// Duplicate finder: regroups the hits of a search into sets of files with
// the same size and the same contents (so the same SHA-256 digest).
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/cancel.h"
#include "search/records.h"

// The files of `hits` whose contents occur more than once. Folders and
// files of size 0 or less are left out; a file is read only when another
// hit has exactly its size, first at its two ends and in full only when
// another file of its size has ends of the same fingerprint (then it is
// compared byte for byte with the first such file, and digested whole
// only when unlike it); a file that cannot be read
// is left out silently. Groups come largest size first, numbered from 1 in
// that order in Group; members keep their input order and all their other
// fields. Before each file it checks `search` and returns an empty list
// once it is cancelled; before each file it also writes Phase "hash", Dir
// (the file's full path) and, in the first pass, Scanned (files taken up
// before it) to `progress`, and when it returns, having taken up any file,
// Scanned counts every file it took; it holds `progressMu` only for those
// writes. Files are read on several threads; it returns once all are done.
std::vector<Result> FindDuplicates(const Cancellation& search, const std::vector<Result>& hits, Progress& progress,
                                   std::mutex& progressMu);

// The SHA-256 of the file's complete contents as 64 lower-case hex digits;
// nullopt when it cannot be opened (on Linux: is not a regular file) or
// read to its end. Safe on any number of threads at once.
std::optional<std::string> hashFile(const std::string& path);
