/*
 * Starts the program: it either runs the uninstaller and stops, or serves the interface over
 * loopback HTTP and opens a window on it. The token and the port must both exist before the
 * window's address can be built, and the routes are registered before listening begins. The
 * calling thread then stays in the server while a detached thread opens the window.
 */
#include "core/app.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/app_info.h"
#include "core/liveness.h"
#include "core/locations.h"
#include "core/server.h"
#include "core/token.h"
#include "desktop/branding.h"
#include "desktop/launcher.h"
#include "desktop/shell.h"
#include "install/install.h"
#include "platform/env.h"
#include "platform/net.h"

#ifndef SK_NEWS_URL_DEFAULT
#error "SK_NEWS_URL_DEFAULT must be set by the build"
#endif

namespace {

struct WindowSpec {
  const char* pagePath;
  int width;
  int height;
  const char* profile;
};

constexpr WindowSpec kMainWindow{"", 1360, 860, "window"};
constexpr WindowSpec kSetupWindow{"setup.html", 820, 580, "window-setup"};

// Matches a whole argument exactly, so "--uninstall=now" does not count.
bool hasArg(const std::vector<std::string>& args, const char* name) {
  return std::find(args.begin(), args.end(), name) != args.end();
}

}  // namespace

int runApp(const std::vector<std::string>& args) {
  // An uninstall is two dialogs and a helper process; it never opens a
  // server or a window.
  if (hasArg(args, "--uninstall")) {
    runUninstall();
    return 0;
  }

  AppContext context;
  context.newsURL = SK_NEWS_URL_DEFAULT;
  if (std::string override = getEnv("SK_NEWS_URL"); !override.empty()) context.newsURL = override;
  context.setupMode = isSetupMode(args);

  std::optional<std::string> token = makeApiToken();
  if (!token) {
    messageBox(appName, "Could not start: the system's secure random source failed");
    return 1;
  }
  context.apiToken = *token;

  httplib::Server server;
  configureServer(server);
  // The system picks a free port, so a fixed one cannot be taken already; the number is needed for
  // the address below.
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port < 0) {
    messageBox(appName, "Could not start: " + lastNetworkError());
    return 0;
  }
  registerRoutes(server, context);

  const WindowSpec& window = context.setupMode ? kSetupWindow : kMainWindow;
  const std::string url =
      "http://127.0.0.1:" + std::to_string(port) + "/" + window.pagePath + "?t=" + context.apiToken;

  std::thread(watchdog).detach();
  // Both captures are copies, so this detached thread does not depend on the locals of runApp.
  std::thread([url, window] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    launchWindow(url, window.width, window.height, window.profile);
    brandWindowsLoop();
  }).detach();

  // Blocks while the server runs, which is why the window is launched from another thread.
  server.listen_after_bind();
  return 0;
}
