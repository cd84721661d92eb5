// Opens the served page in a chromeless browser "app" window with a private
// profile, or in the default browser when no suitable browser starts.
#pragma once

#include <string>
#include <vector>

// Starts the first browser candidate that exists and starts, with the
// app-window arguments; true when one started. Otherwise hands the url to
// the shell (Linux: also prints it once on standard output) and returns
// false. The browser is never waited for. `profile` names a folder inside
// the configuration folder.
bool launchWindow(const std::string& url, int width, int height, const std::string& profile);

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

// The last resort: the default browser through the shell.
void openInDefaultBrowser(const std::string& url);
