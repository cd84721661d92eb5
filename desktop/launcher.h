// Opens the served page in a chromeless browser "app" window with a private
// profile, or in the default browser when no suitable browser starts.
#pragma once

#include <string>
#include <vector>

// Where one page is, and how a browser is led there.
struct PageAddress {
  // The page's address with the API token in its fragment ("#t=…"). It is
  // never put on a command line, which every local user can read; the
  // Linux port prints it for the user when no browser can open a window.
  std::string page;
  // The native path of a launch file (desktop/launch_file.h) leading to
  // `page`: what browsers are given instead.
  std::string launchFile;
};

// Starts the first browser candidate that exists and starts, with the
// app-window arguments for the launch file's file: address; true when one
// started. Otherwise hands the launch file to the shell, which opens it in
// the default browser (Linux: first prints `address.page` once on standard
// output, alone on its line), and returns false. The browser is never
// waited for. `profile` names a folder inside the configuration folder;
// when that folder may not be used, or the profile folder is another
// user's, the launch file goes to the shell as above.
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
// `address.launchFile`; on Linux `address.page` is printed first.
void openInDefaultBrowser(const PageAddress& address);
