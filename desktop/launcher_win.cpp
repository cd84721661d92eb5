/*
 * Windows side of the launcher: candidates come from three environment folders, and the shell
 * opens the launch file.
 */
#include "desktop/launcher.h"

#include "desktop/shell.h"
#include "platform/env.h"

std::vector<std::string> browserCandidates() {
  return windowsBrowserCandidates({getEnv("ProgramFiles(x86)"), getEnv("ProgramFiles"), getEnv("LocalAppData")});
}

void openInDefaultBrowser(const PageAddress& address) { shellExec("open", address.launchFile, ""); }
