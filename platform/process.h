// Starting other programs.
#pragma once

#include <string>
#include <vector>

// Starts `exe` with the arguments (not including the program itself),
// inheriting the environment, without waiting for it. It works in
// `workingDir`, or in this process's working folder when that is empty.
// True when the program was started. On Windows the command line follows
// the standard quoting rules, so the program reads back these arguments.
bool startProcess(const std::string& exe, const std::vector<std::string>& args,
                  const std::string& workingDir = {});

// Ends this process at once with `code`: no destructors, no handlers, no
// library clean-up. On Windows the process is terminated outright, so no
// other thread (one inside a system call or holding the loader lock) can
// hold the exit up.
[[noreturn]] void endProcessNow(int code);

// The full path of a program found in the folders of PATH, or empty.
std::string findOnPath(const std::string& name);
