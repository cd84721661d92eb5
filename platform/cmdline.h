// Windows command-line quoting: the rules that CommandLineToArgvW and the
// C runtime read back. Pure functions, checked on every system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One argument: unchanged when it holds no space, tab or double quote and is
// not empty; otherwise quotes are escaped with a backslash, backslashes
// before a quote are doubled, and an argument with a space or tab (or an
// empty one) is enclosed in double quotes.
std::string quoteWindowsArg(std::string_view arg);

// The program path and its arguments as one command line.
std::string windowsCommandLine(std::string_view exe, const std::vector<std::string>& args);
