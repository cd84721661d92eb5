// The system's own words for a failed file operation, in the one form the
// page shows: the operation, the path, then why.
#pragma once

#include <string>
#include <string_view>

// "<operation> <path>: <reason>", the reason being the system's description
// of the error the last failed system call on this thread left (errno on
// Linux, GetLastError on Windows). Call it straight after the failure,
// before anything else can replace that error.
std::string lastFileError(std::string_view operation, std::string_view path);

// The reason part alone, for messages that name the path their own way.
std::string lastErrorReason();

// The system's description of an error code (an errno value on Linux; a
// Windows or Winsock error code on Windows), on one line.
std::string errorReason(int code);
