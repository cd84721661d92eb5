// The CSV export of a search's hits: the file's name from the local time
// and its records, written through a small buffer to a sink that may fail.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/local_time.h"
#include "platform/new_file.h"
#include "search/records.h"

// Pieces reach the sink in at most this many bytes.
inline constexpr std::size_t kExportBufferSize = 4096;

// "Seekwell-2025-03-09-141502.csv" for the first attempt; from the second
// on, " (2)", " (3)"… before ".csv", for when the name is taken.
std::string exportFileName(const LocalTime& at, int attempt);

// "2025-03-09 14:15": the seconds are cut off.
std::string exportTimeText(const LocalTime& at);

// Takes the next piece of the file; a failure ends the writing.
using ByteSink = std::function<FileStatus(std::string_view)>;

// Writes the header record and one record per hit, in order, with a
// "First match" field last when any hit has a line (a search for a text
// inside files gives every hit one), through a buffer of kExportBufferSize
// bytes, flushing it at the end. Stops at the sink's first failure and
// returns it. Times are shown in local time; an
// instant the system cannot show leaves its field empty.
FileStatus writeExportRecords(const std::vector<Result>& hits, const ByteSink& sink);
