/*
 * Opens the page in an app window by trying each installed browser in turn, and falls back to the
 * default browser. Browsers get the file address of address.launchFile, never address.page. The
 * candidate list and the fallback are implemented separately for each system.
 */
#include "desktop/launcher.h"

#include "core/locations.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/user_owned.h"

// Each element is one whole argument, so a profile path with spaces needs no quoting here. A width
// of 1200 and a height of 800 give "--window-size=1200,800".
std::vector<std::string> appWindowArgs(const std::string& url, const std::string& profileDir,
                                       int width, int height) {
  return {
      "--app=" + url,
      "--user-data-dir=" + profileDir,
      "--window-size=" + std::to_string(width) + "," + std::to_string(height),
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-features=Translate,msEdgeSidebarV2,msHubApps,msEdgeShopping,msShoppingTrigger,"
      "EdgeCollections,msUndersideButton,msEdgeTranslate,AutofillServerCommunication",
      "--disable-extensions",
      "--disable-sync",
      "--disable-pinch",
      "--overscroll-history-navigation=0",
      "--hide-crash-restore-bubble",
      "--no-pings",
      "--disable-background-networking",
      "--disable-component-update",
  };
}

std::vector<std::string> windowsBrowserCandidates(const std::vector<std::string>& roots) {
  std::vector<std::string> out;
  for (const std::string& root : roots) {
    // An empty root would turn the candidate into a path under no known folder. Three roots with
    // one empty yield four candidates.
    if (root.empty()) continue;
    out.push_back(joinPath({root, "Microsoft\\Edge\\Application\\msedge.exe"}, PathStyle::windows));
    out.push_back(joinPath({root, "Google\\Chrome\\Application\\chrome.exe"}, PathStyle::windows));
  }
  return out;
}

bool launchWindow(const PageAddress& address, int width, int height, const std::string& profile) {
  // A profile folder that another user made (while the configuration
  // folder was open to others) could hold their settings for the window:
  // the page then opens in the default browser instead.
  const std::string profileDir = configPath(profile);
  // A profile folder that does not exist yet is accepted; only an existing one has its owner
  // checked.
  if (profileDir.empty() || (pathExists(profileDir) && !isUserOwned(profileDir))) {
    openInDefaultBrowser(address);
    return false;
  }
  const std::vector<std::string> args = appWindowArgs(fileUrl(address.launchFile), profileDir, width, height);
  for (const std::string& browser : browserCandidates()) {
    if (!pathExists(browser)) continue;
    // A browser that exists but fails to start is passed over for the next candidate.
    if (startProcess(browser, args)) return true;
  }
  openInDefaultBrowser(address);
  return false;
}
