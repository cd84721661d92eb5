// The loopback HTTP server: its route table, the embedded pages, and the
// way it serves connections.
#pragma once

#include <httplib.h>

#include <string>

#include "core/launch_code.h"

// Values fixed at start-up and read by request threads without a lock.
struct AppContext {
  std::string apiToken;
  std::string newsURL;
  bool setupMode = false;
  // The codes of the page addresses handed to browsers; thread-safe itself.
  // Outlives the server.
  LaunchCodes* launchCodes = nullptr;
};

// Serves each connection on a thread of its own, at most 256 at a time, with
// bounded requests (1 MiB body, 100 headers of 8 KiB, a 64 KiB address),
// 30 s for a request to arrive and 60 s for a stalled reply to move again.
// Event streams stay open for hours as long as their client reads. The
// environment variable SK_TEST_SERVER_TIMEOUT (whole seconds), when set,
// replaces both time-outs so that tests need not wait them out.
void configureServer(httplib::Server& server);

// Registers the static pages and the fourteen guarded /api/ routes. Each
// /api/ path matches only itself, for any method (one the library does not
// route meets the guard too); anything else falls to the embedded files and
// is 404 when none has that name. A GET with a "c" parameter presents a
// launch code: a live one is spent and answered with a redirect to its page
// carrying the token in the fragment ("#t=TOKEN", which never reaches a
// server, a log or a command line); any other gets 403.
void registerRoutes(httplib::Server& server, const AppContext& context);
