#include "core/server.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "platform/env.h"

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
