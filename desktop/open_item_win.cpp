/*
 * Passes an item to shellExec only after the shared command-line checks accept it; refused text is
 * dropped without a report.
 */
#include "desktop/open_item.h"
#include "desktop/shell.h"

void openItem(const std::string& pathOrAddress) {
  if (!pathOrAddress.empty() && fitsWindowsCommandLine(pathOrAddress)) shellExec("open", pathOrAddress, "");
}

void revealItem(const std::string& path) {
  if (const std::optional<std::string> params = explorerSelectParams(path))
    shellExec("open", "explorer.exe", *params);
}
