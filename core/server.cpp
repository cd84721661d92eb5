#include "core/server.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>

#include "core/embedded.h"
#include "core/guard.h"
#include "core/liveness.h"
#include "core/reply.h"
#include "files/delivery.h"
#include "files/open_export.h"
#include "files/places.h"
#include "install/setup_api.h"
#include "news/news_api.h"
#include "platform/env.h"
#include "search/stream.h"

namespace {

// Past this many open connections the next ones are closed at once: each
// holds a thread. A page uses a handful.
constexpr int kMaxConnections = 256;
// Every API request body is a small JSON object; a larger one is answered
// 413 and skipped without being held.
constexpr size_t kMaxBodyBytes = 1 << 20;

// One thread per connection: a liveness or search stream holds its
// connection for as long as the page is open, so a fixed pool could be
// exhausted by streams alone. The number of connections is capped instead;
// the library closes a refused connection at once.
class ThreadPerConnection : public httplib::TaskQueue {
 public:
  bool enqueue(std::function<void()> fn) override {
    if (open_->fetch_add(1) >= kMaxConnections) {
      open_->fetch_sub(1);
      return false;
    }
    // The count is shared, not a member: a connection may outlive its queue.
    std::thread([fn = std::move(fn), open = open_] {
      fn();
      open->fetch_sub(1);
    }).detach();
    return true;
  }
  void shutdown() override {}

 private:
  std::shared_ptr<std::atomic<int>> open_ = std::make_shared<std::atomic<int>>(0);
};

// Time-outs in seconds. A request's headers and body must keep arriving, and
// an idle kept-alive connection must bring its next request, within
// kReadTimeout; a reply (an event stream above all) whose client reads
// nothing for kStalledWriteTimeout is ended, which its handler sees as the
// client gone. SK_TEST_SERVER_TIMEOUT sets both, so that tests need not wait.
constexpr time_t kReadTimeout = 30;
constexpr time_t kStalledWriteTimeout = 60;

std::string_view contentTypeFor(std::string_view name) {
  if (name.ends_with(".html")) return "text/html; charset=utf-8";
  if (name.ends_with(".png")) return "image/png";
  return "application/octet-stream";
}

void serveEmbedded(const httplib::Request& req, httplib::Response& res) {
  std::string_view name = req.path;
  if (name == "/") name = "/index.html";
  const EmbeddedFile* file = name.starts_with('/') ? findEmbedded(name.substr(1)) : nullptr;
  if (!file) {
    res.status = 404;
    return;
  }
  res.set_content(file->data.data(), file->data.size(), std::string(contentTypeFor(file->name)).c_str());
}

// Exchanges a launch code for the token. The reply must not be kept: a
// cached redirect would hand out the token without a code.
void redeemLaunchCode(LaunchCodes& codes, const std::string& token, const httplib::Request& req,
                      httplib::Response& res) {
  std::optional<std::string> pagePath = codes.redeem(req.get_param_value("c"));
  if (!pagePath) {
    replyText(res, 403, "forbidden");
    return;
  }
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

void configureServer(httplib::Server& server) {
  time_t readTimeout = kReadTimeout;
  time_t writeTimeout = kStalledWriteTimeout;
  if (const std::string test = getEnv("SK_TEST_SERVER_TIMEOUT"); !test.empty()) {
    readTimeout = writeTimeout = std::max(1, std::atoi(test.c_str()));
  }
  server.new_task_queue = [] { return new ThreadPerConnection; };
  server.set_read_timeout(readTimeout, 0);
  server.set_keep_alive_timeout(readTimeout);
  server.set_write_timeout(writeTimeout, 0);
  server.set_keep_alive_max_count(std::numeric_limits<size_t>::max());
  server.set_payload_max_length(kMaxBodyBytes);
  // Without it each request after the first on a kept-alive connection
  // waits for the delayed acknowledgement of the previous reply.
  server.set_tcp_nodelay(true);
}

void registerRoutes(httplib::Server& server, const AppContext& context) {
  const std::pair<const char*, httplib::Server::Handler> api[] = {
      {"/api/info", handleInfo},
      {"/api/ls", handleLs},
      {"/api/search", handleSearch},
      {"/api/stop", handleStop},
      {"/api/open", handleOpen},
      {"/api/export", handleExport},
      {"/api/alive", handleAlive},
      {"/api/file", handleFile},
      {"/api/peek", handlePeek},
      {"/api/news", [newsURL = context.newsURL](const httplib::Request& req,
                                                httplib::Response& res) { handleNews(newsURL, req, res); }},
      {"/api/news/read", handleNewsRead},
      {"/api/setup/info", handleSetupInfo},
      {"/api/setup/install", handleSetupInstall},
      {"/api/setup/launch", handleSetupLaunch},
  };
  for (const auto& [path, handler] : api) routeAllMethods(server, path, auth(context.apiToken, handler));
  server.set_error_handler(guardUnroutedMethods(context.apiToken));
  server.Get("/.*", [codes = context.launchCodes, token = context.apiToken](const httplib::Request& req,
                                                                            httplib::Response& res) {
    if (req.has_param("c")) {
      redeemLaunchCode(*codes, token, req, res);
    } else {
      serveEmbedded(req, res);
    }
  });
}
