/*
 * Answers the setup page's requests to describe the install, carry it out and hand over to the
 * installed copy. The handlers share no state: the install runs on the request's own thread, so
 * its answer already carries the outcome.
 */
#include "install/setup_api.h"

#include <chrono>
#include <thread>

#include "core/app_info.h"
#include "core/liveness.h"
#include "core/locations.h"
#include "core/reply.h"
#include "desktop/tray.h"
#include "install/install.h"

void handleSetupInfo(const httplib::Request&, httplib::Response& res) {
  writeJSON(res, {{"app", appName},
                  {"installDir", installDir()},
                  {"installed", isInstalled()},
                  {"version", appVersion},
                  {"website", vendorSite()}});
}

void handleSetupInstall(const httplib::Request& req, httplib::Response& res) {
  const FileStatus status = doInstall(parseInstallOptions(req.body));
  if (!status.ok()) {
    writeJSON(res, {{"error", status.error}, {"ok", false}});
    return;
  }
  // The lambda captures nothing, so the detached thread can go on after the request and its
  // response object are gone.
  std::thread([] {
    showToast("Seekwell is installed",
              "Open it any time from your Desktop or the Start menu. Happy searching!");
  }).detach();
  writeJSON(res, {{"ok", true}});
}

void handleSetupLaunch(const httplib::Request&, httplib::Response& res) {
  launchInstalled();
  writeJSON(res, {{"ok", true}});
  // The page has its answer long before; no orderly shutdown is needed,
  // the installed copy now serves the user.
  endProcessAfter(std::chrono::milliseconds(1500));
}
