// The Content-Type of a delivered file: the preview's own table first,
// then what a file server does for other files (its small table of common
// web types, the system's registry of file types, and last the file's
// first bytes).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The extension of a path: from the last "." that follows the last "/" or
// "\" to the end, dot included, lower-cased per code point; empty when the
// last element has no dot.
std::string extensionOf(std::string_view path);

// The preview's table (lower-case extension with its dot); empty when the
// extension has no row.
std::string_view previewContentType(std::string_view extension);

// A file server's own table of common web types; empty when none.
std::string_view commonContentType(std::string_view extension);

// How many leading bytes sniffContentType looks at.
inline constexpr std::size_t kSniffLength = 512;

// The type the leading bytes show, after the web's rules for content of an
// unknown type with scripts allowed for: markup, PDF, the common picture,
// sound, video and archive signatures, a byte-order mark, else
// "text/plain; charset=utf-8" when no byte is one that text never holds,
// else "application/octet-stream". Bytes past kSniffLength are ignored.
std::string_view sniffContentType(std::string_view head);

// True when the text is a media type fit to send as a header value:
// "type/subtype" in token characters, then optional parameters, all of it
// printable ASCII.
bool isUsableContentType(std::string_view text);

// The type for a file called `path` with this extension: the preview table,
// else the common table, else what `registry` says (when it is usable),
// else the sniffed type of the bytes `head` returns. `head` is called only
// when needed.
std::string chooseContentType(std::string_view path,
                              const std::function<std::optional<std::string>(std::string_view)>& registry,
                              const std::function<std::string()>& head);
