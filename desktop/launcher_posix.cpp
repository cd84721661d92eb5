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

void openInDefaultBrowser(const PageAddress& address) {
  // The launch file is gone a minute from now; the printed address keeps
  // working for as long as the program runs.
  std::printf("%s\n", address.page.c_str());
  std::fflush(stdout);
  // Standard output keeps the bare address for scripts; a person reads this.
  std::fputs(
      "Seekwell is running. Open the address above in a web browser on this computer to use it.\n"
      "It ends by itself a few seconds after its last page is closed, or two minutes from now if no page\n"
      "opens it. Ctrl+C ends it at once.\n",
      stderr);
  // Without a display xdg-open would fall back to a text browser in the
  // user's terminal.
  if (hasGraphicalDisplay()) shellExec("open", address.launchFile, "");
}
