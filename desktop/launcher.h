// Opens the served page in a chromeless browser "app" window with a private
// profile, or in the default browser when no suitable browser starts.
#pragma once

#include <string>
#include <vector>

// The two addresses of one page. A command line is readable by every local
// user, so only `oneTime` (carrying a launch code) is ever put on one;
// `lasting` (carrying the token in its fragment) is only printed to the user.
struct PageAddress {
  std::string oneTime;
  std::string lasting;
};

// Starts the first browser candidate that exists and starts, with the
// app-window arguments for `address.oneTime`; true when one started.
// Otherwise hands `address.oneTime` to the shell (Linux: first prints
// `address.lasting` once on standard output, alone on its line) and returns
// false. The browser is never waited for. `profile` names a folder inside
// the configuration folder.
bool launchWindow(const PageAddress& address, int width, int height, const std::string& profile);

// The fourteen browser arguments, in order.
std::vector<std::string> appWindowArgs(const std::string& url, const std::string& profileDir,
                                       int width, int height);

// Windows candidates: for each non-empty root in the order given
// (ProgramFiles(x86), ProgramFiles, LocalAppData), Edge then Chrome.
std::vector<std::string> windowsBrowserCandidates(const std::vector<std::string>& roots);

// The candidates of this system, in the order to try them.
// Linux: microsoft-edge, google-chrome, chromium, chromium-browser as
// found on PATH; none without a graphical display.
std::vector<std::string> browserCandidates();

// The last resort: the default browser through the shell, given
// `address.oneTime`; on Linux `address.lasting` is printed first.
void openInDefaultBrowser(const PageAddress& address);
