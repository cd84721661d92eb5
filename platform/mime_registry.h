// The system's own registry of file types: the Content-Type it records for
// a file name extension (Windows: the "Content Type" of the extension's
// class key; Linux: /etc/mime.types).
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The recorded type for a lower-case extension with its dot (".md"), as
// the system wrote it (callers check its form), or nullopt when none is
// recorded. Safe on any number of threads.
std::optional<std::string> systemContentType(std::string_view extension);

// The type that a file in the mime.types format (a type, then the
// extensions without dots, separated by white space; "#" starts a comment)
// gives the extension: the first line that names it. Extensions in the file
// compare without regard to ASCII case.
std::optional<std::string> findInMimeTypes(std::string_view fileText, std::string_view extension);
