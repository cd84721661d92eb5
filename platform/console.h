// The standard streams of a command-line run, and Ctrl+C.
#pragma once

#include <functional>
#include <string_view>

// Write UTF-8 text to standard output or standard error: a Windows console
// is given it as UTF-16, so that every name shows as it is; a pipe or file
// gets the bytes. False once writing fails (the reader has gone).
bool writeStdout(std::string_view text);
bool writeStderr(std::string_view text);

// Calls `interrupted` once, on a thread of its own, when the user presses
// Ctrl+C or the process is asked to end; a second request ends the process
// at once. Call it before starting any other thread.
void onInterrupt(std::function<void()> interrupted);
