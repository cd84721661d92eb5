// What the Linux port alone asks of platform/process.h: running a helper
// program (a dialog, dbus-send) and waiting for its answer. The body is
// process_posix.cpp, where every program this port starts goes through
// one posix_spawn call.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Where a helper's standard input, output and errors go.
enum class HelperStreams {
  inherited,  // this process's own
  dropped,    // /dev/null: it reads nothing and shows nothing (standard
              // output is where the page address goes)
};

// Runs `exe` with the arguments (not including the program itself),
// inheriting the environment, and waits for it to end: its exit status;
// nullopt when it could not be started or was ended by a signal. Blocks
// the calling thread for as long as the program runs.
std::optional<int> runAndWait(const std::string& exe, const std::vector<std::string>& args,
                              HelperStreams streams = HelperStreams::inherited);
