#include "app/app.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/routes.h"
#include "cli/search_command.h"
#include "core/app_info.h"
#include "core/liveness.h"
#include "core/locations.h"
#include "core/random_token.h"
#include "core/server.h"
#include "desktop/branding.h"
#include "desktop/launch_file.h"
#include "desktop/launcher.h"
#include "desktop/shell.h"
#include "index/content_indexer.h"
#include "index/index_api.h"
#include "index/index_channel.h"
#include "index/index_file.h"
#include "index/quick_index.h"
#include "install/install.h"
#include "platform/console.h"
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

// Only shortens the launch file's lifetime, so that a test need not wait a
// minute to see the file go; a value outside 0..60000 ms is ignored.
std::chrono::milliseconds launchFileLifetime() {
  const std::string text = getEnv("SK_TEST_LAUNCH_FILE_MS");
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return LaunchFile::kLifetime;
  return std::min(std::chrono::milliseconds(std::stoi(text)), LaunchFile::kLifetime);
}

bool hasArg(const std::vector<std::string>& args, const char* name) {
  return std::find(args.begin(), args.end(), name) != args.end();
}

}  // namespace

int runApp(const std::vector<std::string>& args) {
  // A search from the command line prints its hits; it opens no server and no window.
  if (!args.empty() && args[0] == "search") return runSearchCommand({args.begin() + 1, args.end()});
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) return runSearchCommand({"--help"});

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
  // The index, the places, the news state and the window's browser profile
  // all live in the configuration folder: one that another user controls
  // could feed the program theirs.
  if (const ConfigFolder config = configFolder(); !config.ok()) {
    messageBox(appName, "Could not start: " + config.error);
    return 1;
  }

  const WindowSpec& window = context.setupMode ? kSetupWindow : kMainWindow;
  const std::optional<std::string> token = makeRandomToken();
  if (!token) {
    messageBox(appName, "Could not start: the system's secure random source failed");
    return 1;
  }
  context.apiToken = *token;

  httplib::Server server;
  configureServer(server, noteRefusedConnection);
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port < 0) {
    messageBox(appName, "Could not start: " + lastNetworkError());
    return 0;
  }
  const std::string page =
      "http://127.0.0.1:" + std::to_string(port) + "/" + window.pagePath + "#t=" + context.apiToken;
  const std::string folder = launchFolder();
  removeStaleLaunchFiles(folder, LaunchFile::kLifetime);
  std::string launchError;
  const std::shared_ptr<LaunchFile> launchFile =
      LaunchFile::create(folder, page, launchFileLifetime(), launchError);
  if (!launchFile) {
    messageBox(appName, "Could not start: " + launchError);
    return 1;
  }
  context.launchFile = launchFile.get();
  // Setup mode shows no searches, so it indexes nothing.
  QuickIndex index(systemChangeFeed(), context.setupMode ? "" : indexFilePath());
  ContentIndexer content(index, context.setupMode ? "" : contentIndexFilePath());
  if (!context.setupMode) {
    const PlacesOrError places = startingPlaces();
    if (!places.error.empty()) writeStderr("seekwell: not indexed: " + places.error + "\n");
    setIndexPlaces(index, content, places);
  }
  context.index = &index;
  context.content = &content;
  // Searches from the command line ask this program to save its index.
  const std::unique_ptr<LocalChannelServer> indexChannel = context.setupMode ? nullptr : serveSavedIndex(index);
  registerRoutes(server, context);

  const PageAddress address{page, launchFile->path()};

  std::thread([&index, &content] {
    watchdog([&index, &content] {
      index.save();
      content.save();
    });
  }).detach();
  std::thread([address, window] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    launchWindow(address, window.width, window.height, window.profile);
    brandWindowsLoop();
  }).detach();

  server.listen_after_bind();
  return 0;
}
