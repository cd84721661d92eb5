// The process entry shared by both systems: decides what this start is for,
// opens the loopback server and the app window, then serves until the
// process ends.
#pragma once

#include <string>
#include <vector>

// `args` are the command-line arguments after the program's own path, as
// UTF-8. Returns the exit status (0 in every normal way out).
int runApp(const std::vector<std::string>& args);
