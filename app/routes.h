// The route table: which path goes to which handler, the embedded pages,
// and launch codes exchanged for the token.
#pragma once

#include <httplib.h>

#include <string>

#include "core/launch_code.h"
#include "index/quick_index.h"

// Values fixed at start-up and read by request threads without a lock.
struct AppContext {
  std::string apiToken;
  std::string newsURL;
  bool setupMode = false;
  // The codes of the page addresses handed to browsers; thread-safe itself.
  // Outlives the server.
  LaunchCodes* launchCodes = nullptr;
  // Answers searches inside its places; thread-safe itself. Outlives the
  // server.
  QuickIndex* index = nullptr;
};

// Registers the static pages and the sixteen guarded /api/ routes. Each
// /api/ path matches only itself, for any method (one the library does not
// route meets the guard too); anything else falls to the embedded files and
// is 404 when none has that name. A GET with a "c" parameter presents a
// launch code: a live one is spent and answered with a redirect to its page
// carrying the token in the fragment ("#t=TOKEN", which never reaches a
// server, a log or a command line); any other gets 403.
void registerRoutes(httplib::Server& server, const AppContext& context);
