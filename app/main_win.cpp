// Program entry on Windows: a GUI-subsystem program without a console.
#include "app/app.h"
#include "platform/win.h"

#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(narrow(argv[i]));
  if (argv) LocalFree(argv);
  return runApp(args);
}
