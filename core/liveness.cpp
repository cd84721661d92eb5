#include "core/liveness.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/reply.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kPingInterval = 15s;
// How often an idle stream checks whether its client is still there; short
// enough that a closed window is noticed well inside the exit grace.
constexpr auto kClientPoll = 200ms;
constexpr auto kWatchdogTick = 1s;
constexpr std::int64_t kGraceAfterLastStreamMs = 4000;
constexpr std::int64_t kGraceWithoutStreamMs = 120000;

std::atomic<std::int64_t> aliveStreams{0};
std::atomic<std::int64_t> lastAliveEnd{0};  // Unix seconds, rounded down

std::int64_t nowUnixMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t nowUnixSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void serveAlive(EventStream& stream) {
  aliveStreams.fetch_add(1);
  stream.comment("hi");
  auto nextPing = std::chrono::steady_clock::now() + kPingInterval;
  while (!stream.clientGone()) {
    std::this_thread::sleep_for(kClientPoll);
    if (std::chrono::steady_clock::now() >= nextPing) {
      stream.comment("ping");
      nextPing += kPingInterval;
    }
  }
  aliveStreams.fetch_sub(1);
  lastAliveEnd.store(nowUnixSeconds());
}

}  // namespace

void handleAlive(const httplib::Request&, httplib::Response& res) {
  startEventStream(res, serveAlive);
}

bool watchdogShouldExit(const WatchdogTick& tick, bool& seen) {
  if (tick.openStreams > 0) {
    seen = true;
    return false;
  }
  if (seen) return tick.msSinceLastEnd > kGraceAfterLastStreamMs;
  return tick.msSinceStart > kGraceWithoutStreamMs;
}

void watchdog() {
  const auto start = std::chrono::steady_clock::now();
  lastAliveEnd.store(nowUnixSeconds());
  bool seen = false;
  auto next = start;
  for (;;) {
    next += kWatchdogTick;
    std::this_thread::sleep_until(next);
    const WatchdogTick tick{
        aliveStreams.load(),
        nowUnixMs() - lastAliveEnd.load() * 1000,
        std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start)
            .count(),
    };
    // Ending at once is intended: nothing the process holds needs saving.
    if (watchdogShouldExit(tick, seen)) std::_Exit(0);
  }
}
