// The feed request against a server on loopback: the address and header
// sent, redirects, the body cap and the deadline.
#include "platform/http_get.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

class LocalServer {
 public:
  LocalServer() {
    const auto feed = [this](const httplib::Request& req, httplib::Response& res) {
      seenQuery_ = req.get_param_value("v");
      seenAgent_ = req.get_header_value("User-Agent");
      res.status = 503;  // the status is not what decides
      res.set_content("{\"ok\":true}", "application/json");
    };
    server_.Get("/feed", feed);
    server_.Get("/dir/feed", feed);
    server_.Get("/moved",
                [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/feed?v=2"); });
    server_.Get("/dir/moved",
                [](const httplib::Request&, httplib::Response& res) { res.set_redirect("feed?v=3"); });
    server_.Get("/moved-away", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(url("/feed?v=4"));
    });
    // Three hops of 400 ms before the body: together longer than a
    // deadline that each hop alone would meet.
    server_.Get(R"(/hop/(\d))", [](const httplib::Request& req, httplib::Response& res) {
      std::this_thread::sleep_for(400ms);
      const int hop = std::stoi(req.matches[1]);
      if (hop < 3)
        res.set_redirect("/hop/" + std::to_string(hop + 1));
      else
        res.set_content("late", "text/plain");
    });
    server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(100000, 'b'), "text/plain");
    });
    server_.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(1500ms);
      res.set_content("late", "text/plain");
    });
    // One request per connection: a client that pools its connections
    // would otherwise hold stop() until the idle time-out.
    server_.set_keep_alive_max_count(1);
    // Bound and listening here already: connections wait in the backlog
    // until the loop below accepts them.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~LocalServer() {
    server_.stop();
    thread_.join();
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::string seenQuery_;
  std::string seenAgent_;

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

HttpGetRequest get(const std::string& url, std::chrono::milliseconds timeout = 5000ms, size_t cap = 1000) {
  return {url, "Tarnwick-Seekwell/1.3.0", timeout, cap};
}

TEST(HttpGet, SendsTheAddressAndAgentAndReturnsTheBodyWhateverTheStatus) {
  LocalServer server;
  EXPECT_EQ(httpGet(get(server.url("/feed?v=1.3.0"))), "{\"ok\":true}");
  EXPECT_EQ(server.seenQuery_, "1.3.0");
  EXPECT_EQ(server.seenAgent_, "Tarnwick-Seekwell/1.3.0");
}

TEST(HttpGet, FollowsRedirects) {
  LocalServer server;
  const struct {
    const char* path;
    const char* query;
  } rows[] = {{"/moved", "2"}, {"/dir/moved", "3"}, {"/moved-away", "4"}};
  for (const auto& row : rows) {
    EXPECT_EQ(httpGet(get(server.url(row.path))), "{\"ok\":true}") << row.path;
    EXPECT_EQ(server.seenQuery_, row.query) << row.path;
  }
}

TEST(HttpGet, KeepsTheBodyUpToTheCap) {
  LocalServer server;
  EXPECT_EQ(httpGet(get(server.url("/big"), 5000ms, 4096)), std::string(4096, 'b'));
  EXPECT_EQ(httpGet(get(server.url("/big"), 5000ms, 100000)), std::string(100000, 'b'));
}

TEST(HttpGet, NoResponseIsNothing) {
  LocalServer server;
  const struct {
    const char* name;
    std::string url;
  } rows[] = {
      {"past the deadline", server.url("/slow")},
      {"nobody listening", "http://127.0.0.1:1/feed"},
      {"not an address", "::not a url::"},
      {"another scheme", "ftp://127.0.0.1/feed"},
  };
  for (const auto& row : rows) EXPECT_FALSE(httpGet(get(row.url, 300ms))) << row.name;
}

TEST(HttpGet, TheDeadlineCoversEveryRedirect) {
  LocalServer server;
  EXPECT_FALSE(httpGet(get(server.url("/hop/0"), 1000ms)));
}

}  // namespace
