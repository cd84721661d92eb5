// `seekwell search`: the search engine without a server or a window, its
// hits printed to standard output for scripts and terminals.
#pragma once

#include <string>
#include <vector>

// Runs a search from the arguments that follow "search" (or prints the
// usage for --help). Returns the exit status: 0 when something was found,
// 1 when nothing was, 2 on an error (said on standard error), 130 when
// Ctrl+C stopped it.
int runSearchCommand(const std::vector<std::string>& args);
