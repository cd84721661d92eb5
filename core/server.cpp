#include "core/server.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "core/connection_table.h"
#include "platform/env.h"

namespace {

using namespace std::chrono_literals;

// Each open connection holds a thread. A page uses a handful.
constexpr std::size_t kMaxConnections = 256;
// How long a connection may go without a whole request while more than
// half the cap is open: any client of ours sends its request at once.
constexpr auto kPatienceWhenCrowded = 3000ms;
constexpr auto kSweepInterval = 250ms;
// Every API request body is a small JSON object; a larger one is answered
// 413 and skipped without being held.
constexpr size_t kMaxBodyBytes = 1 << 20;

// One thread per connection: a liveness or search stream holds its
// connection for as long as the page is open, so a fixed pool could be
// exhausted by streams alone. The connection table caps their number.
class ThreadPerConnection : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { std::thread(std::move(fn)).detach(); }
  void shutdown() override {}
};

// Tells the table of each connection's steps, and sweeps it.
void limitConnections(httplib::Server& server, std::function<void()> onRefused) {
  // Shared with the sweeper, which lives as long as the process: a
  // connection's thread may outlive the server.
  const auto table = std::make_shared<ConnectionTable>(
      ConnectionTable::Limits{kMaxConnections, kPatienceWhenCrowded}, [](ConnectionTable::Socket socket) {
        httplib::detail::shutdown_socket(static_cast<socket_t>(socket));
      });
  std::thread([table] {
    for (;;) {
      std::this_thread::sleep_for(kSweepInterval);
      table->sweep(std::chrono::steady_clock::now());
    }
  }).detach();
  using Event = httplib::Server::ConnectionEvent;
  server.set_connection_handler([table, onRefused = std::move(onRefused)](socket_t sock, Event event) {
    const auto socket = static_cast<ConnectionTable::Socket>(sock);
    switch (event) {
      case Event::Accepted:
        if (table->accepted(socket, std::chrono::steady_clock::now())) return true;
        if (onRefused) onRefused();
        return false;
      case Event::RequestRead: table->requestRead(socket); break;
      case Event::ReplyWritten: table->replyWritten(socket, std::chrono::steady_clock::now()); break;
      case Event::Closing: table->closing(socket); break;
    }
    return true;
  });
}

// Time-outs in seconds. A request's headers and body must keep arriving, and
// an idle kept-alive connection must bring its next request, within
// kReadTimeout; a reply (an event stream above all) whose client reads
// nothing for kStalledWriteTimeout is ended, which its handler sees as the
// client gone. SK_TEST_SERVER_TIMEOUT sets both, so that tests need not wait.
constexpr time_t kReadTimeout = 30;
constexpr time_t kStalledWriteTimeout = 60;

}  // namespace

void configureServer(httplib::Server& server, std::function<void()> onRefused) {
  time_t readTimeout = kReadTimeout;
  time_t writeTimeout = kStalledWriteTimeout;
  if (const std::string test = getEnv("SK_TEST_SERVER_TIMEOUT"); !test.empty()) {
    readTimeout = writeTimeout = std::max(1, std::atoi(test.c_str()));
  }
  server.new_task_queue = [] { return new ThreadPerConnection; };
  limitConnections(server, std::move(onRefused));
  server.set_read_timeout(readTimeout, 0);
  server.set_keep_alive_timeout(readTimeout);
  server.set_write_timeout(writeTimeout, 0);
  server.set_keep_alive_max_count(std::numeric_limits<size_t>::max());
  server.set_payload_max_length(kMaxBodyBytes);
  // Without it each request after the first on a kept-alive connection
  // waits for the delayed acknowledgement of the previous reply.
  server.set_tcp_nodelay(true);
}
