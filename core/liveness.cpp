#include "core/liveness.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "core/reply.h"
#include "platform/process.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kPingInterval = 15s;
// How often an idle stream checks whether its client is still there; short
// enough that a closed window is noticed well inside the exit grace.
constexpr auto kClientPoll = 200ms;
constexpr std::int64_t kWatchdogTickMs = 1000;
// How finely a requested end is kept to.
constexpr auto kDeadlineStep = 100ms;
constexpr std::int64_t kGraceAfterLastStreamMs = 4000;
constexpr std::int64_t kGraceWithoutStreamMs = 120000;

std::atomic<std::int64_t> aliveStreams{0};
std::atomic<std::int64_t> lastAliveEnd{0};  // Unix seconds, rounded down
std::atomic<std::int64_t> exitDeadline{0};  // steady-clock ms, 0 for none

std::int64_t nowUnixMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t steadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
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

void endProcessAfter(std::chrono::milliseconds delay) {
  exitDeadline.store(steadyMs() + delay.count());
}

void watchdog() {
  const std::int64_t start = steadyMs();
  lastAliveEnd.store(nowUnixSeconds());
  bool seen = false;
  std::int64_t nextTick = start + kWatchdogTickMs;
  for (;;) {
    std::this_thread::sleep_for(kDeadlineStep);
    const std::int64_t now = steadyMs();
    const std::int64_t deadline = exitDeadline.load();
    // Ending at once is intended: nothing the process holds needs saving.
    if (deadline != 0 && now >= deadline) endProcessNow(0);
    if (now < nextTick) continue;
    nextTick += kWatchdogTickMs;
    const WatchdogTick tick{aliveStreams.load(), nowUnixMs() - lastAliveEnd.load() * 1000, now - start};
    if (watchdogShouldExit(tick, seen)) endProcessNow(0);
  }
}
