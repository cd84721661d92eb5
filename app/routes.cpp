#include "app/routes.h"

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
#include "files/trash_api.h"
#include "index/index_api.h"
#include "install/setup_api.h"
#include "news/news_api.h"
#include "search/query_api.h"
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

// What a page may do: run its own inline scripts alone (known by their
// hashes, taken when the page was assembled), so that markup slipped into
// it runs nothing; style itself (the pages write style attributes into
// their markup); show images, media and frames from this server (the
// previews); and send requests to this server only.
std::string pagePolicy(std::string_view scriptHashes) {
  const std::string scripts = scriptHashes.empty() ? "'none'" : std::string(scriptHashes);
  return "default-src 'none'; script-src " + scripts +
         "; style-src 'unsafe-inline'; img-src 'self'; media-src 'self'; frame-src 'self'; "
         "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

void serveEmbedded(const httplib::Request& req, httplib::Response& res) {
  std::string_view name = req.path;
  if (name == "/") name = "/index.html";
  const EmbeddedFile* file = name.starts_with('/') ? findEmbedded(name.substr(1)) : nullptr;
  if (!file) {
    res.status = 404;
    return;
  }
  if (file->name.ends_with(".html")) {
    res.set_header("Content-Security-Policy", pagePolicy(file->scriptHashes));
    // For browsers that know no frame-ancestors.
    res.set_header("X-Frame-Options", "DENY");
    // A page's address may carry the token (its older form, "?t="): no
    // request from the page says where it came from.
    res.set_header("Referrer-Policy", "no-referrer");
  }
  res.set_content(file->data.data(), file->data.size(), std::string(contentTypeFor(file->name)).c_str());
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
       [picker = FolderPicker([index = context.index, content = context.content](
                                  const std::vector<std::string>& roots) {
          std::optional<IndexedFolders> folders = index->foldersFor(roots);
          if (folders) folders->content = content->lookup();
          return folders;
        })](const httplib::Request& req, httplib::Response& res) { handleSearch(picker, req, res); }},
      {"/api/index", [index = context.index, content = context.content](
                         const httplib::Request& req, httplib::Response& res) { handleIndex(*index, *content, req, res); }},
      {"/api/stop", handleStop},
      {"/api/query", handleQuery},
      {"/api/open", handleOpen},
      {"/api/export", handleExport},
      {"/api/trash", handleTrash},
      // Both pages open their liveness stream first: the launch file that
      // led here is then no longer needed.
      {"/api/alive", [launchFile = context.launchFile](const httplib::Request& req, httplib::Response& res) {
         if (launchFile) launchFile->remove();
         handleAlive(req, res);
       }},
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
  for (const auto& [path, handler] : api) routeAllMethods(server, path, auth(context.apiToken, handler));
  server.set_error_handler(guardUnroutedMethods(context.apiToken));
  server.Get("/.*", serveEmbedded);
}
