/*
 * Connects request paths to their handlers and answers the requests that load the pages. The API
 * handlers sit in one table and are wrapped in the token check as they are registered. A catch-all
 * GET route comes last: it trades a launch code for a redirect carrying the token, or serves a
 * file built into the program. Handlers hold copies of the strings and pointers in the context, so
 * both pointers must be set before registration.
 */
#include "app/routes.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/embedded.h"
#include "core/guard.h"
#include "core/liveness.h"
#include "files/file_api.h"
#include "files/folder_api.h"
#include "files/info_api.h"
#include "files/matches.h"
#include "files/open_export.h"
#include "files/peek_api.h"
#include "index/index_api.h"
#include "install/setup_api.h"
#include "news/news_api.h"
#include "search/stream.h"

namespace {

// Goes by the end of the name, case-sensitively. A new kind of embedded file needs its own line
// here, or it is sent as plain bytes, which a browser will not treat as a page, style sheet or
// script.
std::string_view contentTypeFor(std::string_view name) {
  if (name.ends_with(".html")) return "text/html; charset=utf-8";
  if (name.ends_with(".png")) return "image/png";
  return "application/octet-stream";
}

void serveEmbedded(const httplib::Request& req, httplib::Response& res) {
  std::string_view name = req.path;
  if (name == "/") name = "/index.html";
  // Embedded names carry no leading slash, so "/setup.html" is looked up as "setup.html".
  const EmbeddedFile* file = name.starts_with('/') ? findEmbedded(name.substr(1)) : nullptr;
  if (!file) {
    res.status = 404;
    return;
  }
  // The length is passed along because an image may contain zero bytes.
  res.set_content(file->data.data(), file->data.size(), std::string(contentTypeFor(file->name)).c_str());
}

// Exchanges a launch code for the token. The reply must not be kept: a
// cached redirect would hand out the token without a code.
void redeemLaunchCode(LaunchCodes& codes, const std::string& token, const httplib::Request& req,
                      httplib::Response& res) {
  // The page to open comes from the code itself, and the path of the request plays no part.
  std::optional<std::string> pagePath = codes.redeem(req.get_param_value("c"));
  if (!pagePath) {
    forbid(res);
    return;
  }
  // An empty page path, as the main window uses, gives "/#t=TOKEN", which serveEmbedded then
  // answers with index.html.
  res.set_redirect("/" + *pagePath + "#t=" + token, 303);
  res.set_header("Cache-Control", "no-store");
}

// Registers one path for every method the library routes.
void routeAllMethods(httplib::Server& server, const std::string& path, const httplib::Server::Handler& handler) {
  server.Get(path, handler);
  server.Post(path, handler);
  server.Put(path, handler);
  server.Patch(path, handler);
  server.Delete(path, handler);
  server.Options(path, handler);
}

}  // namespace

void registerRoutes(httplib::Server& server, const AppContext& context) {
  const std::pair<const char*, httplib::Server::Handler> api[] = {
      {"/api/info", handleInfo},
      {"/api/ls", handleLs},
      {"/api/search",
       [picker = FolderPicker([index = context.index](const std::vector<std::string>& roots) {
          return index->foldersFor(roots);
        })](const httplib::Request& req, httplib::Response& res) { handleSearch(picker, req, res); }},
      {"/api/index", [index = context.index](const httplib::Request& req,
                                             httplib::Response& res) { handleIndex(*index, req, res); }},
      {"/api/stop", handleStop},
      {"/api/open", handleOpen},
      {"/api/export", handleExport},
      {"/api/alive", handleAlive},
      {"/api/file", handleFile},
      {"/api/peek", handlePeek},
      {"/api/matches", handleMatches},
      {"/api/news", [newsURL = context.newsURL](const httplib::Request& req,
                                                httplib::Response& res) { handleNews(newsURL, req, res); }},
      {"/api/news/read", handleNewsRead},
      {"/api/setup/info", handleSetupInfo},
      {"/api/setup/install", handleSetupInstall},
      {"/api/setup/launch", handleSetupLaunch},
  };
  // Wrapping here guards each row of the table, so a new route needs only its row.
  for (const auto& [path, handler] : api) routeAllMethods(server, path, auth(context.apiToken, handler));
  // The library also calls this handler for replies with an error status, such as the 404 of
  // serveEmbedded.
  server.set_error_handler(guardUnroutedMethods(context.apiToken));
  // The library tries GET routes in the order they were added, so this pattern must stay after the
  // table or it would swallow the API's GET requests.
  server.Get("/.*", [codes = context.launchCodes, token = context.apiToken](const httplib::Request& req,
                                                                            httplib::Response& res) {
    if (req.has_param("c")) {
      redeemLaunchCode(*codes, token, req, res);
    } else {
      serveEmbedded(req, res);
    }
  });
}
