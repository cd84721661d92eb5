// The route table: which path goes to which handler, and the embedded
// pages with the headers that keep them to themselves.
#pragma once

#include <httplib.h>

#include <string>

#include "desktop/launch_file.h"
#include "index/content_indexer.h"
#include "index/quick_index.h"

// Values fixed at start-up and read by request threads without a lock.
struct AppContext {
  std::string apiToken;
  std::string newsURL;
  bool setupMode = false;
  // The file that led the browser to the page, removed once a page has
  // opened its liveness stream; thread-safe itself. Outlives the server.
  LaunchFile* launchFile = nullptr;
  // Answers searches inside its places; thread-safe itself. Outlives the
  // server.
  QuickIndex* index = nullptr;
  // The index of the text inside the files of its places; thread-safe
  // itself. Outlives the server.
  ContentIndexer* content = nullptr;
};

// Registers the static pages and the sixteen guarded /api/ routes. Each
// /api/ path matches only itself, for any method (one the library does not
// route meets the guard too); anything else falls to the embedded files and
// is 404 when none has that name. A page is sent with a content security
// policy that lets only its own inline scripts run and only this server be
// reached, and refuses to be shown in a frame or to send a referrer.
void registerRoutes(httplib::Server& server, const AppContext& context);
