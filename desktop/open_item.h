// Handing a path or web address that came from the page to the desktop:
// opening it with the program the desktop associates with it, or showing
// it selected in the file manager. Text that would change the meaning of a
// command line built from it is refused quietly: the page is not trusted.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Opens a file or folder with its associated program, or an address in the
// default browser (Windows: the shell's "open"; Linux: xdg-open). Nothing
// is reported. Refused: empty text; on Windows text that
// fitsWindowsCommandLine refuses; on Linux text holding a NUL or beginning
// with "-", which xdg-open would read as an option.
void openItem(const std::string& pathOrAddress);

// Shows the file manager with the item selected. Windows: Explorer's
// "/select," switch, refused as explorerSelectParams says. Linux: the file
// manager's ShowItems call over D-Bus (dbus-send on PATH), else xdg-open of
// the item's folder; only absolute paths without a NUL are taken. On Linux
// the call runs on a thread of its own, so the caller never waits for a
// file manager to start; nothing is reported.
void revealItem(const std::string& path);

// False for text holding a double quote or a control character (NUL
// included): no Windows path holds one, and a double quote would end the
// quoting of the command line the shell builds for a handler.
bool fitsWindowsCommandLine(std::string_view text);

// Explorer's parameters for showing `path` selected: "/select,\"" + path +
// "\"". nullopt when the path is empty, does not fit a command line as
// above, or ends with a backslash (which would read as escaping the
// closing quote).
std::optional<std::string> explorerSelectParams(std::string_view path);

// The file: address of an absolute POSIX path, encoded as
// percentEncodedPath, so that the address is one item even in a
// comma-separated list.
std::string fileUri(std::string_view absolutePath);

// The path with every byte other than letters, digits, "-._~" and "/"
// percent-encoded.
std::string percentEncodedPath(std::string_view path);
