#include "desktop/launcher.h"

#include <cstdio>

#include "desktop/display_posix.h"
#include "desktop/shell.h"
#include "platform/process.h"

std::vector<std::string> browserCandidates() {
  std::vector<std::string> out;
  // Without a display a browser cannot open a window; the address is then
  // printed instead.
  if (!hasGraphicalDisplay()) return out;
  for (const char* name : {"microsoft-edge", "google-chrome", "chromium", "chromium-browser"}) {
    std::string path = findOnPath(name);
    if (!path.empty()) out.push_back(std::move(path));
  }
  return out;
}

void openInDefaultBrowser(const std::string& url) {
  std::printf("%s\n", url.c_str());
  std::fflush(stdout);
  // Without a display xdg-open would fall back to a text browser in the
  // user's terminal.
  if (hasGraphicalDisplay()) shellExec("open", url, "");
}
