// The standard streams of a command-line run, and Ctrl+C.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// How a write to a standard stream ended.
struct StreamWrite {
  enum class End {
    written,
    readerGone,  // the reading end of a pipe was closed: the reader wants no more
    failed,      // anything else (a full disk, a closed stream): `reason` says why
  };
  End end = End::written;
  std::string reason;  // the system's words, for `failed`
};

// Write UTF-8 text to standard output or standard error: a Windows console
// is given it as UTF-16, so that every name shows as it is; a pipe or file
// gets the bytes. A pipe whose reader has gone says readerGone (on Linux
// the program ignores SIGPIPE, app/main_posix.cpp, so that such a write
// returns instead of ending the process).
StreamWrite writeStdout(std::string_view text);
StreamWrite writeStderr(std::string_view text);

// True when standard output, or standard error, is a terminal (a Windows
// console), where the control characters of a name would be taken as
// commands.
bool stdoutIsTerminal();
bool stderrIsTerminal();

// Calls `interrupted` once, on a thread of its own, when the user presses
// Ctrl+C or the process is asked to end; a second request ends the process
// at once. Call it before starting any other thread.
void onInterrupt(std::function<void()> interrupted);
