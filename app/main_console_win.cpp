// Program entry of Seekwell.com, the console companion beside Seekwell.exe.
// cmd and PowerShell run "seekwell" as this file before the .exe (PATHEXT
// lists .COM first); unlike the GUI program, a console program is waited
// for, so a script gets its output, piped or not, and its exit status.
// Searches run here; anything else starts Seekwell.exe with the same
// arguments, as if it had been started itself.
#include <string>
#include <vector>

#include "app/app.h"
#include "core/locations.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/win.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(narrow(argv[i]));
  if (!args.empty() && (args[0] == "search" || args[0] == "--help" || args[0] == "-h")) return runApp(args);

  const std::optional<std::string> self = executablePath();
  const std::string program = self ? joinPath({parentPath(*self), kProgramFileName}) : kProgramFileName;
  if (!self || !startProcess(program, args)) {
    writeStderr("seekwell: could not start " + program + "\n");
    return 2;
  }
  return 0;
}
